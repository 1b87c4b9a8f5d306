// A PNG page's pixels for the measures: libpng turns every colour type into
// 8-bit grey, and the rows are reduced as they are read. An interlaced page
// needs the whole picture before its first row is final, so it is read
// whole in grey (one byte a pixel) when that stays small enough.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "image/grey_reducer.h"
#include "image/page_pixels_formats.h"

namespace quillmere::image {

namespace {

// The largest interlaced page read whole: an A4 page at 600 dpi in grey.
constexpr std::uint64_t kMaxInterlacedBytes = 40u * 1024 * 1024;
// Any chunk libpng still allocates for (text and such are skipped).
constexpr png_alloc_size_t kChunkMemoryLimit = 1024 * 1024;

struct PngContext {
    ByteStream* stream = nullptr;
    std::string error;
};

[[noreturn]] void KeepErrorAndJump(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context->error.empty()) context->error = message != nullptr ? message : "";
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

class PngPageReader {
public:
    explicit PngPageReader(PngContext& context)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, KeepErrorAndJump, IgnoreWarning)) {
        if (png_ == nullptr) return;
        info_ = png_create_info_struct(png_);
        png_set_read_fn(png_, &context, ReadFromStream);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_chunk_malloc_max(png_, kChunkMemoryLimit);
        png_set_chunk_cache_max(png_, 0);
    }
    ~PngPageReader() {
        if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
    PngPageReader(const PngPageReader&) = delete;
    PngPageReader& operator=(const PngPageReader&) = delete;

    bool Valid() const { return png_ != nullptr && info_ != nullptr; }

    // Reads the header and sets the transforms to 8-bit grey, alpha dropped.
    bool ReadInfo(std::uint32_t& width, std::uint32_t& height, int& passes) {
        return ReadInfo(png_, info_, width, height, passes);
    }
    // Non-interlaced: each row straight into the reducer.
    bool ReadRows(std::uint32_t height, std::uint8_t* row, GreyReducer& reducer) {
        return ReadRows(png_, height, row, reducer);
    }
    // Interlaced: the whole page into rows.
    bool ReadImage(png_bytepp rows) { return ReadImage(png_, rows); }

private:
    // Nothing with a destructor lives in these frames, so libpng's jump back
    // skips no clean-up.
    static bool ReadInfo(png_structp png, png_infop info, std::uint32_t& width, std::uint32_t& height, int& passes) {
        if (setjmp(png_jmpbuf(png)) != 0) return false;
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        const int colourType = png_get_color_type(png, info);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        if (colourType & PNG_COLOR_MASK_COLOR || colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_rgb_to_gray_fixed(png, 1, -1, -1);
        }
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != width) png_error(png, "unexpected row size");
        return true;
    }

    static bool ReadRows(png_structp png, std::uint32_t height, std::uint8_t* row, GreyReducer& reducer) {
        if (setjmp(png_jmpbuf(png)) != 0) return false;
        for (std::uint32_t y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            reducer.AddRow(row);
        }
        return true;
    }

    static bool ReadImage(png_structp png, png_bytepp rows) {
        if (setjmp(png_jmpbuf(png)) != 0) return false;
        png_read_image(png, rows);
        return true;
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

PagePixels Failed(PagePixelsStatus status, std::string reason) {
    PagePixels page;
    page.status = status;
    page.reason = std::move(reason);
    return page;
}

}  // namespace

PagePixels DecodePngPagePixels(ByteStream& stream, double dpi) {
    PngContext context;
    context.stream = &stream;
    PngPageReader reader(context);
    if (!reader.Valid()) return Failed(PagePixelsStatus::NotMeasurable, "内存不足");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int passes = 1;
    if (!reader.ReadInfo(width, height, passes)) return Failed(PagePixelsStatus::Damaged, context.error);

    const int reduction = PageReductionFor(width, height);
    GreyReducer reducer(static_cast<int>(width), static_cast<int>(height), reduction);
    if (!reducer.Ready()) return Failed(PagePixelsStatus::NotMeasurable, "内存不足");
    if (passes == 1) {
        std::vector<std::uint8_t> row(width);
        if (!reader.ReadRows(height, row.data(), reducer)) return Failed(PagePixelsStatus::Damaged, context.error);
    } else {
        if (static_cast<std::uint64_t>(width) * height > kMaxInterlacedBytes) {
            return Failed(PagePixelsStatus::NotMeasurable, "隔行扫描的大幅PNG不做页面检查");
        }
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(width) * height);
        std::vector<png_bytep> rows(height);
        for (std::uint32_t y = 0; y < height; ++y) rows[y] = whole.data() + static_cast<std::size_t>(y) * width;
        if (!reader.ReadImage(rows.data())) return Failed(PagePixelsStatus::Damaged, context.error);
        for (std::uint32_t y = 0; y < height; ++y) reducer.AddRow(rows[y]);
    }
    PagePixels page;
    page.grey = reducer.Finish();
    page.status = PagePixelsStatus::Decoded;
    page.reduction = reduction;
    page.dpi = dpi / reduction;
    return page;
}

}  // namespace quillmere::image
