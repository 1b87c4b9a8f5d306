#pragma once
// A page's pixels for the page measures, decoded at a reduced scale: JPEG
// through libjpeg's DCT scaling, TIFF and PNG reduced row by row as they
// are decoded. Only the reduced page and a row or two of the full one are
// ever in memory, so a worker holds one small page at a time whatever the
// scan's resolution.
//
// The header probe has accepted the file before (its sides are sane); this
// reads the pixel data the probe never touches, and a file whose data is
// damaged is a result here, not a crash. No library prints anything.

#include <cstdint>
#include <string>

#include "image/image_format.h"
#include "image/owned_pix.h"
#include "runtime/byte_stream.h"

namespace quillmere::image {

// The reduced page's long side is kept at this many pixels or more: about
// 150 to 200 dpi on an A4 page, enough to read the angle of a text line to
// a few hundredths of a degree and a band's depth to a fraction of a mm.
inline constexpr int kPageLongSideFloor = 1600;

enum class PagePixelsStatus {
    Decoded,
    Damaged,        // the pixel data stops or is corrupt: the page cannot be read
    NotMeasurable,  // a format or layout the measures do not decode
};

struct PagePixels {
    PagePixelsStatus status = PagePixelsStatus::NotMeasurable;
    OwnedPix grey;       // 8 bits a pixel, 0 black to 255 white, when decoded
    double dpi = 0;      // of the reduced page
    int reduction = 1;   // full-scale pixels per reduced pixel, each way
    std::string reason;  // UTF-8, for a person, when not decoded
};

// The integer reduction that keeps the long side at kPageLongSideFloor or
// more (1 for a page smaller than that).
int PageReductionFor(std::int64_t width, std::int64_t height);

// Decodes the first page of the stream (positioned at its start) as format,
// the decoder the probe chose; dpi: the resolution the probe reported, for
// the reduced page's dpi. Formats other than JPEG, TIFF and PNG are
// NotMeasurable.
PagePixels DecodePagePixels(ByteStream& stream, ImageFormat format, double dpi);

}  // namespace quillmere::image
