#include "image/page_orientation.h"

#include <dlfcn.h>

#include <cmath>
#include <string>

// Tesseract 4's C interface names the C++ API's types only when asked to
// (5's always does), so both give the same TessBaseAPI and enumerations.
#define TESS_CAPI_INCLUDE_BASEAPI
#include <tesseract/capi.h>

#include "image/page_measures.h"

namespace quillmere::image {

// The entry points of the Tesseract library the build was made against
// (QUILLMERE_TESSERACT_SONAME), looked up once and kept for the process:
// the library is never unloaded, as its static objects expect.
struct TesseractLibrary {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage2) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIDetectOrientationScript) detectOrientationScript = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
};

namespace {

// Tesseract's own scale: 15 is "reasonably confident". Below this margin
// between the best turn and the next the page is left unjudged, so a page
// of few characters is never called turned on a guess.
constexpr float kMinConfidence = 2.0f;

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// nullptr when the library or one of its entry points is missing.
const TesseractLibrary* LoadTesseract() {
    static const std::optional<TesseractLibrary> loaded = []() -> std::optional<TesseractLibrary> {
        void* library = dlopen(QUILLMERE_TESSERACT_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        TesseractLibrary t;
        const bool complete = Find(library, "TessBaseAPICreate", t.create) &&
                              Find(library, "TessBaseAPIDelete", t.destroy) &&
                              Find(library, "TessBaseAPIInit2", t.init) &&
                              Find(library, "TessBaseAPISetVariable", t.setVariable) &&
                              Find(library, "TessBaseAPISetPageSegMode", t.setPageSegMode) &&
                              Find(library, "TessBaseAPISetImage2", t.setImage) &&
                              Find(library, "TessBaseAPISetSourceResolution", t.setSourceResolution) &&
                              Find(library, "TessBaseAPIDetectOrientationScript", t.detectOrientationScript) &&
                              Find(library, "TessBaseAPIClear", t.clear) && Find(library, "TessBaseAPIEnd", t.end);
        if (!complete) return std::nullopt;
        return t;
    }();
    return loaded ? &*loaded : nullptr;
}

TessBaseAPI* Api(void* api) { return static_cast<TessBaseAPI*>(api); }

}  // namespace

PageOrientationReader::PageOrientationReader() = default;

PageOrientationReader::~PageOrientationReader() {
    if (api_ == nullptr) return;
    library_->end(Api(api_));
    library_->destroy(Api(api_));
}

bool PageOrientationReader::Start() {
    if (started_) return api_ != nullptr;
    started_ = true;
    library_ = LoadTesseract();
    if (library_ == nullptr) {
        failure_ = "无法载入方向识别库 " QUILLMERE_TESSERACT_SONAME;
        return false;
    }
    TessBaseAPI* api = library_->create();
    if (api == nullptr || library_->init(api, nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        if (api != nullptr) library_->destroy(api);
        failure_ = "无法载入方向识别数据 osd.traineddata";
        return false;
    }
    // Tesseract's diagnostics go to its debug file instead of the terminal.
    library_->setVariable(api, "debug_file", "/dev/null");
    library_->setPageSegMode(api, tesseract::PSM_OSD_ONLY);
    api_ = api;
    return true;
}

std::optional<PageTurn> PageOrientationReader::Read(PIX* grey, double dpi) {
    if (grey == nullptr || !Start()) return std::nullopt;
    TessBaseAPI* api = Api(api_);
    library_->setImage(api, grey);
    library_->setSourceResolution(api, static_cast<int>(std::lround(dpi)));
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = library_->detectOrientationScript(api, &degrees, &confidence, &script, &scriptConfidence);
    library_->clear(api);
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
