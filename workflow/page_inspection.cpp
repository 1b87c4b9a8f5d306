#include "workflow/page_inspection.h"

namespace quillmere::workflow {

PageInspection InspectPage(ByteStream& stream, const image::ImageProbe& probe, const image::PageMeasureRequest& request,
                           image::PageOrientationReader* orientation) {
    PageInspection inspection;
    if (!stream.Seek(0, SeekOrigin::Begin)) {
        inspection.status = image::PagePixelsStatus::Damaged;
        inspection.reason = "无法读取";
        return inspection;
    }
    // The probe's resolution; a file that records none is measured at the
    // 96 dpi it shows in column L, so its depths in mm are as the row says.
    image::PagePixels page = image::DecodePagePixels(stream, probe.format, probe.xDpi);
    inspection.status = page.status;
    inspection.reason = std::move(page.reason);
    if (page.status == image::PagePixelsStatus::Decoded) {
        inspection.measures = image::MeasurePage(page, request, orientation);
    }
    return inspection;
}

}  // namespace quillmere::workflow
