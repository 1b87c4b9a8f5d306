#pragma once
// Which way a page's text is turned, read by Tesseract's orientation and
// script detection (osd.traineddata): it classifies the page's character
// shapes, Han among them, in each of the four turns.
//
// One reader per thread: a Tesseract instance is not shared. It loads its
// data at the first page that needs it.

#include <memory>
#include <optional>
#include <string>

#include <leptonica/allheaders.h>

namespace tesseract {
class TessBaseAPI;
}

namespace quillmere::image {

enum class PageTurn;

class PageOrientationReader {
public:
    PageOrientationReader();
    ~PageOrientationReader();
    PageOrientationReader(const PageOrientationReader&) = delete;
    PageOrientationReader& operator=(const PageOrientationReader&) = delete;

    // The turn of the text on grey (8 bits, dpi its resolution); nullopt
    // when the page shows too little text to say, or the data is missing.
    std::optional<PageTurn> Read(PIX* grey, double dpi);

    // Why no turn can be read at all (the orientation data could not be
    // loaded), empty while the reader works.
    const std::string& Failure() const noexcept { return failure_; }

private:
    bool Start();

    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool started_ = false;
    std::string failure_;
};

}  // namespace quillmere::image
