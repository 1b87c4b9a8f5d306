#include "image/page_orientation.h"

#include <cmath>
#include <string>

#include <tesseract/baseapi.h>

#include "image/page_measures.h"

namespace quillmere::image {

namespace {

// Tesseract's own scale: 15 is "reasonably confident". Below this margin
// between the best turn and the next the page is left unjudged, so a page
// of few characters is never called turned on a guess.
constexpr float kMinConfidence = 2.0f;

}  // namespace

PageOrientationReader::PageOrientationReader() = default;
PageOrientationReader::~PageOrientationReader() {
    if (api_ != nullptr) api_->End();
}

bool PageOrientationReader::Start() {
    if (started_) return api_ != nullptr;
    started_ = true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        failure_ = "无法载入方向识别数据 osd.traineddata";
        return false;
    }
    // Tesseract's diagnostics go to its debug file instead of the terminal.
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    api_ = std::move(api);
    return true;
}

std::optional<PageTurn> PageOrientationReader::Read(PIX* grey, double dpi) {
    if (grey == nullptr || !Start()) return std::nullopt;
    api_->SetImage(grey);
    api_->SetSourceResolution(static_cast<int>(std::lround(dpi)));
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = api_->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    api_->Clear();
    if (!found || confidence < kMinConfidence) return std::nullopt;
    // degrees: how far the page is turned clockwise from upright.
    switch (degrees) {
        case 0: return PageTurn::Upright;
        case 90: return PageTurn::TurnedRight;
        case 180: return PageTurn::UpsideDown;
        case 270: return PageTurn::TurnedLeft;
        default: return std::nullopt;
    }
}

}  // namespace quillmere::image
