#pragma once
// What an acceptance officer looks for on a scanned page, measured on the
// reduced page (PagePixels): the skew of its text lines, dark bands along
// its edges from the scanner lid, whether it holds any mark a reader would
// read, and which way its text is turned.
//
// Leptonica does the image work: binarisation, removal of what touches the
// edge, connected components, run lengths and the skew search. Orientation
// is read by Tesseract (PageOrientationReader).

#include <optional>
#include <vector>

#include "image/page_pixels.h"

namespace quillmere::image {

class PageOrientationReader;

enum class PageEdge { Left, Right, Top, Bottom };

// A dark band along an edge.
struct EdgeBand {
    PageEdge edge = PageEdge::Left;
    double depthMm = 0;  // how deep the band reaches along at least half the edge
};

enum class PageTurn {
    Upright,
    UpsideDown,   // 倒置
    TurnedLeft,   // the text turned 90° counter-clockwise: 向左90°
    TurnedRight,  // the text turned 90° clockwise: 向右90°
};

struct PageMeasureRequest {
    bool skew = false;
    bool borders = false;
    bool blank = false;
    bool orientation = false;

    // Whether any measure is asked for, so the page must be decoded.
    bool Any() const { return skew || borders || blank || orientation; }
};

struct PageMeasures {
    // Degrees, positive when the text lines rise to the right (the page
    // turned counter-clockwise); nullopt when not asked for or when the page
    // holds too few lines to tell.
    std::optional<double> skewDegrees;
    // Bands at least kMinBorderMm deep along at least half an edge.
    std::vector<EdgeBand> borders;
    // No mark a reader would read; measured when the blank pages, the skew
    // or the orientation is asked for, false otherwise.
    bool blank = false;
    // nullopt when not asked for, when the page holds no lines of text (a
    // blank page, a page number or a stamp alone), or when it is not
    // readable with confidence.
    std::optional<PageTurn> turn;
};

// A band shallower than this is the shadow of the paper's edge, not a border.
inline constexpr double kMinBorderMm = 1.0;

// orientation: needed when request.orientation is set; one per thread.
PageMeasures MeasurePage(const PagePixels& page, const PageMeasureRequest& request, PageOrientationReader* orientation);

}  // namespace quillmere::image
