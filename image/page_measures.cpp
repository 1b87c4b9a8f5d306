#include "image/page_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "image/page_orientation.h"

namespace quillmere::image {

namespace {

// Ink is darker than this share of the paper's brightness; faint marks
// seen through from the back of the sheet stay above it.
constexpr double kInkShareOfPaper = 0.62;
// A border band is darker than this share: the scanner lid is near black,
// while grey photos and shadows of the page edge are lighter.
constexpr double kBorderShareOfPaper = 0.40;
// A mark a reader would read reaches this far in one direction: a digit of
// a page number is 2.5 mm tall, dust and specks stay well below.
constexpr double kMinMarkMm = 1.5;
// Below this Leptonica's sweep found no clear line direction: pages of
// text score 2.1 and more, pages holding a stamp or a page number alone 1.6
// or less.
constexpr float kMinSkewConfidence = 1.9f;
// A page with fewer marks holds no lines of text whose angle or turn means
// anything: a page number, a stamp, a signature.
constexpr int kMinMarksForLines = 40;
// The skew search covers ±kSkewRange degrees, more than a page fed askew
// ever leans; finer steps come from its binary search.
constexpr float kSkewRange = 10.0f;

double MmToPixels(double mm, double dpi) { return mm * dpi / 25.4; }
double PixelsToMm(double pixels, double dpi) { return pixels * 25.4 / dpi; }

// The paper's brightness: the grey level that half the page is at or above.
int PaperLevel(PIX* grey) {
    OwnedNuma histogram(pixGetGrayHistogram(grey, 2));
    if (histogram == nullptr) return 255;
    double total = 0;
    for (int level = 0; level < 256; ++level) {
        l_float32 count = 0;
        numaGetFValue(histogram.get(), level, &count);
        total += count;
    }
    double seen = 0;
    for (int level = 255; level >= 0; --level) {
        l_float32 count = 0;
        numaGetFValue(histogram.get(), level, &count);
        seen += count;
        if (seen * 2 >= total) return level;
    }
    return 255;
}

// The depth, in pixels, that the dark run starting at the edge reaches at
// least along half the edge: the median of the runs' lengths.
int MedianEdgeRun(PIX* runs, PageEdge edge) {
    const int width = pixGetWidth(runs);
    const int height = pixGetHeight(runs);
    const bool vertical = edge == PageEdge::Left || edge == PageEdge::Right;
    const int count = vertical ? height : width;
    std::vector<int> lengths(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        l_uint32 value = 0;
        switch (edge) {
            case PageEdge::Left: pixGetPixel(runs, 0, i, &value); break;
            case PageEdge::Right: pixGetPixel(runs, width - 1, i, &value); break;
            case PageEdge::Top: pixGetPixel(runs, i, 0, &value); break;
            case PageEdge::Bottom: pixGetPixel(runs, i, height - 1, &value); break;
        }
        lengths[static_cast<std::size_t>(i)] = static_cast<int>(value);
    }
    const auto middle = lengths.begin() + count / 2;
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle;
}

std::vector<EdgeBand> FindBorders(PIX* grey, int paper, double dpi) {
    std::vector<EdgeBand> bands;
    OwnedPix dark(pixThresholdToBinary(grey, static_cast<int>(paper * kBorderShareOfPaper)));
    if (dark == nullptr) return bands;
    // Fills the pinholes JPEG noise leaves in a band, so its runs are whole.
    OwnedPix closed(pixCloseSafeBrick(nullptr, dark.get(), 3, 3));
    if (closed == nullptr) return bands;
    OwnedPix across(pixRunlengthTransform(closed.get(), 1, L_HORIZONTAL_RUNS, 16));
    OwnedPix down(pixRunlengthTransform(closed.get(), 1, L_VERTICAL_RUNS, 16));
    if (across == nullptr || down == nullptr) return bands;
    for (PageEdge edge : {PageEdge::Left, PageEdge::Right, PageEdge::Top, PageEdge::Bottom}) {
        PIX* runs = edge == PageEdge::Left || edge == PageEdge::Right ? across.get() : down.get();
        const double depthMm = PixelsToMm(MedianEdgeRun(runs, edge), dpi);
        if (depthMm >= kMinBorderMm) bands.push_back(EdgeBand{edge, depthMm});
    }
    return bands;
}

// The page's ink as a binary image, without whatever touches the page's
// edge (border bands, the shadow of the sheet): only what lies on the paper.
OwnedPix InkOnPaper(PIX* grey, int paper) {
    OwnedPix ink(pixThresholdToBinary(grey, static_cast<int>(paper * kInkShareOfPaper)));
    if (ink == nullptr) return ink;
    return OwnedPix(pixRemoveBorderConnComps(ink.get(), 8));
}

// The ink's components as large as a readable mark; -1 when Leptonica
// could not count them.
int CountMarks(PIX* ink, double dpi) {
    const int minSide = std::max(2, static_cast<int>(std::lround(MmToPixels(kMinMarkMm, dpi))));
    OwnedBoxa boxes(pixConnCompBB(ink, 8));
    if (boxes == nullptr) return -1;
    const int count = boxaGetCount(boxes.get());
    int marks = 0;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (w >= minSide || h >= minSide) ++marks;
    }
    return marks;
}

// Reductions for the skew search: the sweep on a page of about 75 dpi,
// the binary search on one of about 150.
int SkewReduction(double dpi, double wanted) {
    int reduction = 1;
    while (reduction < 8 && dpi / (reduction * 2) >= wanted) reduction *= 2;
    return reduction;
}

std::optional<double> FindSkew(PIX* ink, double dpi) {
    l_float32 angle = 0;
    l_float32 confidence = 0;
    l_float32 score = 0;
    const int sweepReduction = SkewReduction(dpi, 60);
    const int searchReduction = std::min(sweepReduction, SkewReduction(dpi, 120));
    if (pixFindSkewSweepAndSearchScore(ink, &angle, &confidence, &score, sweepReduction, searchReduction, 0.0f,
                                       kSkewRange, 0.5f, 0.01f) != 0) {
        return std::nullopt;
    }
    if (confidence < kMinSkewConfidence) return std::nullopt;
    return static_cast<double>(angle);
}

}  // namespace

PageMeasures MeasurePage(const PagePixels& page, const PageMeasureRequest& request,
                         PageOrientationReader* orientation) {
    SilenceLeptonica();
    PageMeasures measures;
    PIX* grey = page.grey.get();
    if (grey == nullptr || page.dpi <= 0) return measures;
    const int paper = PaperLevel(grey);
    if (request.borders) measures.borders = FindBorders(grey, paper, page.dpi);
    // A blank page has no orientation, nor has a page holding a page number
    // or a stamp alone: Tesseract, given paper grain, faint bleed-through or
    // a lone number, can still name a turn. So the marks are counted for the
    // orientation too, from the same pixels, whether or not the blank pages
    // are asked for, and only a page with lines of text is read for its turn.
    int marks = -1;
    if (request.blank || request.skew || request.orientation) {
        OwnedPix ink = InkOnPaper(grey, paper);
        marks = ink != nullptr ? CountMarks(ink.get(), page.dpi) : -1;
        measures.blank = marks == 0;
        if (request.skew && marks >= kMinMarksForLines) measures.skewDegrees = FindSkew(ink.get(), page.dpi);
    }
    if (request.orientation && orientation != nullptr && marks >= kMinMarksForLines) {
        measures.turn = orientation->Read(grey, page.dpi);
    }
    return measures;
}

}  // namespace quillmere::image
