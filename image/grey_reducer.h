#pragma once
// Shrinks a grey page by an integer factor as its rows arrive: each output
// pixel is the mean of a factor x factor block (fewer at the right and
// bottom edges), so only one row of sums is held besides the result.

#include <cstdint>
#include <vector>

#include "image/owned_pix.h"

namespace quillmere::image {

class GreyReducer {
public:
    // width, height: the full page; the result is ceil(width / factor) by
    // ceil(height / factor), 8 bits a pixel.
    GreyReducer(int width, int height, int factor);

    // False when Leptonica could not make the result (no memory).
    bool Ready() const noexcept { return result_ != nullptr; }
    int Width() const noexcept { return width_; }

    // The next full-scale row: width bytes, 0 black to 255 white. Rows past
    // the page's height are ignored.
    void AddRow(const std::uint8_t* row);
    // The reduced page; rows never added stay white.
    OwnedPix Finish();

private:
    void EmitRow();

    int width_ = 0;
    int height_ = 0;
    int factor_ = 1;
    int rowsIn_ = 0;       // full-scale rows taken so far
    int rowsInBlock_ = 0;  // of those, in the block being summed
    std::vector<std::uint32_t> sums_;
    OwnedPix result_;
};

// Luminance of 8-bit RGB, as JPEG's YCbCr defines it, for count pixels of
// `channels` bytes each (3 or 4; a fourth is ignored).
void RgbRowToGrey(const std::uint8_t* rgb, int count, int channels, std::uint8_t* grey);

}  // namespace quillmere::image
