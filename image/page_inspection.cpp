#include "image/page_inspection.h"

namespace quillmere::image {

PageInspection InspectPage(ByteStream& stream, const ImageProbe& probe, const PageMeasureRequest& request,
                           PageOrientationReader* orientation) {
    PageInspection inspection;
    if (!stream.Seek(0, SeekOrigin::Begin)) {
        inspection.status = PagePixelsStatus::Damaged;
        inspection.reason = "无法读取";
        return inspection;
    }
    // The probe's resolution; a file that records none is measured at the
    // 96 dpi it shows in column L, so its depths in mm are as the row says.
    PagePixels page = DecodePagePixels(stream, probe.format, probe.xDpi);
    inspection.status = page.status;
    inspection.reason = std::move(page.reason);
    if (page.status == PagePixelsStatus::Decoded) inspection.measures = MeasurePage(page, request, orientation);
    return inspection;
}

}  // namespace quillmere::image
