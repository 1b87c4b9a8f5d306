#pragma once
// A page's pixels decoded at the reduced scale and measured: what the page
// rules judge, made on the worker that prepares the file.

#include <string>

#include "image/image_properties.h"
#include "image/page_measures.h"
#include "image/page_pixels.h"
#include "runtime/byte_stream.h"

namespace quillmere::image {

struct PageInspection {
    PagePixelsStatus status = PagePixelsStatus::NotMeasurable;
    std::string reason;  // UTF-8: why the page was not measured
    PageMeasures measures;
};

// Measures the page the probe accepted, read from the stream's start;
// orientation: the calling thread's reader, needed when the request asks for it.
PageInspection InspectPage(ByteStream& stream, const ImageProbe& probe, const PageMeasureRequest& request,
                           PageOrientationReader* orientation);

}  // namespace quillmere::image
