#pragma once
// The page rules' part of preparing a file: its pixels decoded at the
// reduced scale and measured, on the worker that prepares it.

#include <string>

#include "image/image_properties.h"
#include "image/page_measures.h"
#include "image/page_pixels.h"
#include "runtime/byte_stream.h"

namespace quillmere::workflow {

struct PageInspection {
    image::PagePixelsStatus status = image::PagePixelsStatus::NotMeasurable;
    std::string reason;  // UTF-8: why the page was not measured
    image::PageMeasures measures;
};

// Measures the page the probe accepted, read from the stream's start;
// orientation: the calling thread's reader, needed when the request asks for it.
PageInspection InspectPage(ByteStream& stream, const image::ImageProbe& probe, const image::PageMeasureRequest& request,
                           image::PageOrientationReader* orientation);

}  // namespace quillmere::workflow
