/*
 * Picks a page's reduction from its long side and passes the stream to its format's decoder; other
 * formats get a page holding only a reason.
 */
#include "image/page_pixels.h"

#include <algorithm>

#include "image/page_pixels_formats.h"

namespace quillmere::image {

int PageReductionFor(std::int64_t width, std::int64_t height) {
    const std::int64_t longSide = std::max(width, height);
    // Division rounds down; a long side under kPageLongSideFloor still gives 1, no reduction.
    return static_cast<int>(std::max<std::int64_t>(1, longSide / kPageLongSideFloor));
}

PagePixels DecodePagePixels(ByteStream& stream, ImageFormat format, double dpi) {
    switch (format) {
        case ImageFormat::Jpg: return DecodeJpegPagePixels(stream, dpi);
        case ImageFormat::Tif: return DecodeTiffPagePixels(stream, dpi);
        case ImageFormat::Png: return DecodePngPagePixels(stream, dpi);
        default: break;
    }
    PagePixels page;
    page.reason = "此格式不做页面检查";
    return page;
}

}  // namespace quillmere::image
