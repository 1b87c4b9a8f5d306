/*
 * Shrinks a grey page into an 8-bit Leptonica pix as its rows arrive. The constructor sizes the
 * result and one row of sums. AddRow adds each row's bytes into the sum for every output column,
 * and EmitRow writes a rounded mean row when a block is full or the page's last row has arrived.
 * Finish writes any block still open and hands over the pix.
 */
#include "image/grey_reducer.h"

#include <algorithm>

namespace quillmere::image {

GreyReducer::GreyReducer(int width, int height, int factor)
    : width_(width), height_(height), factor_(std::max(1, factor)) {
    // A non-positive size leaves the result null, so Ready is false and AddRow does nothing.
    if (width <= 0 || height <= 0) return;
    // Rounds up: a width of 10 with factor 4 gives 3 output columns.
    const int outWidth = (width + factor_ - 1) / factor_;
    const int outHeight = (height + factor_ - 1) / factor_;
    result_.reset(pixCreate(outWidth, outHeight, 8));
    if (result_ == nullptr) return;
    pixSetAll(result_.get());  // white: 255 in every byte
    sums_.assign(static_cast<std::size_t>(outWidth), 0);
}

void GreyReducer::AddRow(const std::uint8_t* row) {
    if (result_ == nullptr || rowsIn_ >= height_) return;
    const int outWidth = static_cast<int>(sums_.size());
    for (int x = 0, out = 0; out < outWidth; ++out) {
        // The last block is cut at the page edge: with width 10 and factor 4, the third column
        // sums only x 8 and 9.
        const int end = std::min(width_, x + factor_);
        std::uint32_t sum = 0;
        for (; x < end; ++x) sum += row[x];
        sums_[static_cast<std::size_t>(out)] += sum;
    }
    ++rowsIn_;
    if (++rowsInBlock_ == factor_ || rowsIn_ == height_) EmitRow();
}

void GreyReducer::EmitRow() {
    const int outY = (rowsIn_ - 1) / factor_;
    l_uint32* line = pixGetData(result_.get()) + static_cast<std::ptrdiff_t>(outY) * pixGetWpl(result_.get());
    const int outWidth = static_cast<int>(sums_.size());
    for (int out = 0; out < outWidth; ++out) {
        const int columns = std::min(factor_, width_ - out * factor_);
        // Divides by the pixels actually summed, so a 2-column block at the edge over 4 rows gives
        // 8. Adding count/2 rounds to the nearest value.
        const std::uint32_t count = static_cast<std::uint32_t>(columns * rowsInBlock_);
        SET_DATA_BYTE(line, out, (sums_[static_cast<std::size_t>(out)] + count / 2) / count);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    rowsInBlock_ = 0;
}

OwnedPix GreyReducer::Finish() {
    // Only fires when fewer than height rows were added; otherwise AddRow has already written the
    // last block.
    if (rowsInBlock_ > 0) EmitRow();
    return std::move(result_);
}

void RgbRowToGrey(const std::uint8_t* rgb, int count, int channels, std::uint8_t* grey) {
    for (int i = 0; i < count; ++i, rgb += channels) {
        // The weights sum to 65536, so 255,255,255 maps to 255; adding 32768 rounds before the
        // shift.
        grey[i] = static_cast<std::uint8_t>((rgb[0] * 19595u + rgb[1] * 38470u + rgb[2] * 7471u + 32768u) >> 16);
    }
}

}  // namespace quillmere::image
