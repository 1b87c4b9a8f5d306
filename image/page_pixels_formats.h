#pragma once
// The per-format halves of DecodePagePixels, one file each.

#include "image/page_pixels.h"

namespace quillmere::image {

PagePixels DecodeJpegPagePixels(ByteStream& stream, double dpi);
PagePixels DecodeTiffPagePixels(ByteStream& stream, double dpi);
PagePixels DecodePngPagePixels(ByteStream& stream, double dpi);

}  // namespace quillmere::image
