#pragma once
// Which way a page's text is turned, read by Tesseract's orientation and
// script detection (osd.traineddata): it classifies the page's character
// shapes, Han among them, in each of the four turns.
//
// Tesseract is loaded (dlopen, its C interface) only when a page's turn is
// first asked for: with its fifty-odd libraries it would triple the
// extractor's start-up and add 8 MB to every run, and most runs never ask.
//
// One reader per thread: a Tesseract instance is not shared. It loads its
// data at the first page that needs it.

#include <optional>
#include <string>

#include <leptonica/allheaders.h>

namespace quillmere::image {

enum class PageTurn;
struct TesseractLibrary;

class PageOrientationReader {
public:
    PageOrientationReader();
    ~PageOrientationReader();
    PageOrientationReader(const PageOrientationReader&) = delete;
    PageOrientationReader& operator=(const PageOrientationReader&) = delete;

    // The turn of the text on grey (8 bits, dpi its resolution); nullopt
    // when the page shows too little text to say, or Tesseract or its data
    // is missing.
    std::optional<PageTurn> Read(PIX* grey, double dpi);

    // Why no turn can be read at all (Tesseract or the orientation data
    // could not be loaded), empty while the reader works.
    const std::string& Failure() const noexcept { return failure_; }

private:
    bool Start();

    const TesseractLibrary* library_ = nullptr;
    void* api_ = nullptr;  // the library's TessBaseAPI, owned
    bool started_ = false;
    std::string failure_;
};

}  // namespace quillmere::image
