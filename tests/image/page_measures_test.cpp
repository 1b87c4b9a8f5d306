// The page measures on pages made by tests/support/page_set.py: a few pages
// of each kind (skewed, black borders, blank, turned, and decoys that must
// give no finding), in each delivery format; and the reduced decode on
// damaged files.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "image/grey_reducer.h"
#include "image/image_object.h"
#include "image/page_measures.h"
#include "image/page_orientation.h"
#include "image/page_pixels.h"
#include "runtime/byte_stream.h"

namespace quillmere::image {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct PageLabel {
    std::string file;
    std::string kind;
    int dpi = 0;
    double skew = 0;
    std::map<std::string, double> borders;
    bool blank = false;
    int turn = 0;
};

std::vector<PageLabel> ReadLabels(const std::string& dir) {
    std::ifstream in(dir + "/labels.csv");
    std::string line;
    std::getline(in, line);
    std::vector<PageLabel> labels;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line + ",");
        std::string field;
        while (std::getline(fields, field, ',')) f.push_back(field);
        if (f.size() < 7) continue;
        PageLabel label{f[0], f[1], std::stoi(f[2]), std::stod(f[3]), {}, f[5] == "1", std::stoi(f[6])};
        std::stringstream borders(f[4]);
        std::string pair;
        while (std::getline(borders, pair, ';')) {
            const auto colon = pair.find(':');
            label.borders[pair.substr(0, colon)] = std::stod(pair.substr(colon + 1));
        }
        labels.push_back(label);
    }
    return labels;
}

const char* EdgeName(PageEdge edge) {
    switch (edge) {
        case PageEdge::Left: return "left";
        case PageEdge::Right: return "right";
        case PageEdge::Top: return "top";
        case PageEdge::Bottom: return "bottom";
    }
    return "?";
}

int TurnDegrees(PageTurn turn) {
    switch (turn) {
        case PageTurn::Upright: return 0;
        case PageTurn::TurnedLeft: return 90;
        case PageTurn::UpsideDown: return 180;
        case PageTurn::TurnedRight: return 270;
    }
    return -1;
}

PagePixels DecodeFile(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    MemoryStream probeStream(bytes);
    const ImageProbe probe = ProbeImageStream(probeStream, ImageFormat::Jpg);
    MemoryStream stream(bytes);
    return DecodePagePixels(stream, probe.format, probe.xDpi);
}

// The labelled sets the tests read: a folder each, made with these arguments.
struct PageSet {
    const char* name;
    const char* arguments;
};
constexpr PageSet kPageSets[] = {
    {"every", "--seed 30 --per-case 1"},
    {"turned", "--seed 31 --per-case 3 --cases turn"},
    // Plain blank sheets; with this seed the fourth is one Tesseract calls upside down.
    {"blank", "--seed 32 --per-case 4 --cases blank"},
    // Pages holding a page number, a stamp or a signature alone; with this
    // seed the second page number is one Tesseract calls upside down.
    {"lone_marks", "--seed 32 --per-case 2 --cases decoy_number,decoy_stamp,decoy_signature"},
};

// The labelled pages: one page of every kind, and a few more turned ones,
// blank ones and ones holding a single mark. They are made once in the build tree, in a folder
// named after the generator's text and the sets' arguments, and shared by
// the tests of this suite (ctest runs each in a process of its own); a
// folder appears whole or not at all.
class LabelledPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string script = std::string(QUILLMERE_SOURCE_DIR) + "/tests/support/page_set.py";
        const Bytes text = ReadBytes(script);
        std::string named(text.begin(), text.end());
        for (const PageSet& set : kPageSets) named += std::string("\n") + set.name + " " + set.arguments;
        char key[32];
        std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(named));
        root_ = std::string(QUILLMERE_BINARY_DIR) + "/page_set_slice-" + key;
        if (Generated()) return;
        std::string staging = root_ + ".XXXXXX";
        if (mkdtemp(staging.data()) == nullptr) return;
        bool made = true;
        for (const PageSet& set : kPageSets) {
            const std::string command =
                "/usr/bin/python3 '" + script + "' '" + staging + "/" + set.name + "' " + set.arguments;
            made = made && std::system(command.c_str()) == 0;
        }
        // Another test process may have finished first: its folder serves.
        if (!made || std::rename(staging.c_str(), root_.c_str()) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(staging, ignored);
        }
    }

    static bool Generated() {
        for (const PageSet& set : kPageSets) {
            if (!std::filesystem::exists(root_ + "/" + set.name + "/labels.csv")) return false;
        }
        return true;
    }
    static std::string Dir(const char* set) { return root_ + "/" + set; }

    static std::string root_;
};

std::string LabelledPages::root_;

TEST_F(LabelledPages, EveryFaultFoundAndNoFalseFinding) {
    ASSERT_TRUE(Generated()) << "tests/support/page_set.py failed (python3-pil, python3-numpy, fonts-noto-cjk)";
    const auto labels = ReadLabels(Dir("every"));
    ASSERT_EQ(labels.size(), 14u);
    const PageMeasureRequest everything{true, true, true, false};
    constexpr double kLimit = 1.0;
    for (const PageLabel& label : labels) {
        SCOPED_TRACE(label.file + " (" + std::to_string(label.dpi) + " dpi)");
        const PagePixels page = DecodeFile(Dir("every") + "/" + label.file);
        ASSERT_EQ(page.status, PagePixelsStatus::Decoded) << page.reason;
        const PageMeasures measures = MeasurePage(page, everything, nullptr);

        EXPECT_EQ(measures.blank, label.blank);
        const bool skewed = measures.skewDegrees && std::fabs(*measures.skewDegrees) > kLimit;
        EXPECT_EQ(skewed, std::fabs(label.skew) > kLimit);
        // A page of text has its skew read to a few tenths of a degree;
        // a page without lines of text has none.
        const bool lines = !label.blank && label.kind.rfind("decoy_", 0) != 0;
        if (lines || label.kind == "decoy_photo" || label.kind.find("table") != std::string::npos ||
            label.kind.find("red_line") != std::string::npos || label.kind.find("short_band") != std::string::npos) {
            ASSERT_TRUE(measures.skewDegrees.has_value());
            EXPECT_NEAR(*measures.skewDegrees, label.skew, 0.3);
        }
        std::map<std::string, double> found;
        for (const EdgeBand& band : measures.borders) found[EdgeName(band.edge)] = band.depthMm;
        EXPECT_EQ(found.size(), label.borders.size());
        for (const auto& [edge, depth] : label.borders) {
            ASSERT_TRUE(found.count(edge)) << edge;
            EXPECT_NEAR(found[edge], depth, 0.6) << edge;
        }
    }
}

TEST_F(LabelledPages, TurnedTextIsReadAndUprightTextIsLeftAlone) {
    ASSERT_TRUE(Generated());
    PageOrientationReader reader;
    const PageMeasureRequest orientation{false, false, true, true};
    std::vector<PageLabel> labels = ReadLabels(Dir("turned"));
    for (PageLabel& label : labels) label.file = "turned/" + label.file;
    for (PageLabel label : ReadLabels(Dir("every"))) {
        if (label.kind == "clean" || label.kind == "skew" || label.kind == "decoy_red_line" ||
            label.kind == "decoy_number" || label.kind == "blank") {
            label.file = "every/" + label.file;
            labels.push_back(label);
        }
    }
    for (const PageLabel& label : labels) {
        SCOPED_TRACE(label.file);
        const PagePixels page = DecodeFile(root_ + "/" + label.file);
        ASSERT_EQ(page.status, PagePixelsStatus::Decoded) << page.reason;
        const PageMeasures measures = MeasurePage(page, orientation, &reader);
        ASSERT_TRUE(reader.Failure().empty()) << reader.Failure();
        if (label.turn != 0) {
            ASSERT_TRUE(measures.turn.has_value());
            EXPECT_EQ(TurnDegrees(*measures.turn), label.turn);
        } else if (measures.turn) {
            // Upright, or too little text to say: never a turn that is not there.
            EXPECT_EQ(*measures.turn, PageTurn::Upright);
        }
    }
}

// A page without lines of text has no orientation, whether or not the
// blank pages are asked for: with the orientation alone a blank page is
// still measured blank, and Tesseract is not asked about paper grain or a
// lone page number, stamp or signature.
TEST_F(LabelledPages, APageWithoutLinesOfTextHasNoTurn) {
    ASSERT_TRUE(Generated());
    PageOrientationReader reader;
    std::vector<PageLabel> labels;
    for (const char* set : {"blank", "lone_marks"}) {
        for (PageLabel label : ReadLabels(Dir(set))) {
            label.file = std::string(set) + "/" + label.file;
            labels.push_back(label);
        }
    }
    ASSERT_EQ(labels.size(), 10u);
    for (PageLabel label : ReadLabels(Dir("every"))) {
        if (label.blank || label.kind == "decoy_number" || label.kind == "decoy_stamp" ||
            label.kind == "decoy_signature") {
            label.file = "every/" + label.file;
            labels.push_back(label);
        }
    }
    const struct {
        const char* name;
        PageMeasureRequest request;
    } requests[] = {
        {"orientation alone", {false, false, false, true}},
        {"orientation and blank pages", {false, false, true, true}},
        {"orientation and skew", {true, false, false, true}},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        for (const PageLabel& label : labels) {
            SCOPED_TRACE(label.file);
            const PagePixels page = DecodeFile(root_ + "/" + label.file);
            ASSERT_EQ(page.status, PagePixelsStatus::Decoded) << page.reason;
            const PageMeasures measures = MeasurePage(page, r.request, &reader);
            ASSERT_TRUE(reader.Failure().empty()) << reader.Failure();
            EXPECT_EQ(measures.blank, label.blank);
            EXPECT_EQ(measures.turn, std::nullopt);
        }
    }
    // Orientation alone still reads the turned pages.
    for (const PageLabel& label : ReadLabels(Dir("turned"))) {
        SCOPED_TRACE(label.file);
        const PagePixels page = DecodeFile(Dir("turned") + "/" + label.file);
        const PageMeasures measures = MeasurePage(page, {false, false, false, true}, &reader);
        EXPECT_FALSE(measures.blank);
        ASSERT_TRUE(measures.turn.has_value());
        EXPECT_EQ(TurnDegrees(*measures.turn), label.turn);
    }
}

TEST_F(LabelledPages, EachFormatIsReducedToAboutTheSameScale) {
    ASSERT_TRUE(Generated());
    for (const PageLabel& label : ReadLabels(Dir("every"))) {
        SCOPED_TRACE(label.file);
        const PagePixels page = DecodeFile(Dir("every") + "/" + label.file);
        ASSERT_EQ(page.status, PagePixelsStatus::Decoded) << page.reason;
        // An A4 page: 1,600 pixels or more on the long side, never the full scan beyond that.
        const int longSide = std::max(pixGetWidth(page.grey.get()), pixGetHeight(page.grey.get()));
        EXPECT_GE(longSide, kPageLongSideFloor);
        EXPECT_LT(longSide, 2 * kPageLongSideFloor + 2);
        EXPECT_EQ(page.reduction, label.dpi == 200 ? 1 : label.dpi == 300 ? 2 : 4);
        EXPECT_DOUBLE_EQ(page.dpi, static_cast<double>(label.dpi) / page.reduction);
    }
}

// A page cut short, or a file of another kind under the decoder's name, is
// a result, and no library prints anything.
TEST_F(LabelledPages, DamagedPagesAreResultsAndSilent) {
    ASSERT_TRUE(Generated());
    struct Case {
        std::string file;
        ImageFormat format;
    };
    std::vector<Case> cases;
    for (const PageLabel& label : ReadLabels(Dir("every"))) {
        const std::string extension = label.file.substr(label.file.rfind('.') + 1);
        const ImageFormat format = extension == "jpg"   ? ImageFormat::Jpg
                                   : extension == "tif" ? ImageFormat::Tif
                                                        : ImageFormat::Png;
        cases.push_back({label.file, format});
    }
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes whole = ReadBytes(Dir("every") + "/" + c.file);
        for (const double share : {0.6, 0.02}) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * share));
            MemoryStream stream(cut);
            ::testing::internal::CaptureStderr();
            const PagePixels page = DecodePagePixels(stream, c.format, 300);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(page.status, PagePixelsStatus::Damaged);
            EXPECT_FALSE(page.reason.empty());
            EXPECT_EQ(page.grey, nullptr);
            ++checked;
        }
        // Bytes of another format.
        const Bytes other = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
        MemoryStream stream(other);
        EXPECT_EQ(DecodePagePixels(stream, c.format, 300).status, PagePixelsStatus::Damaged);
    }
    EXPECT_EQ(checked, 28);
}

TEST(PagePixels, FormatsWithoutPageDecodingAreNotMeasured) {
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    for (const ImageFormat format : {ImageFormat::Gif, ImageFormat::Bmp, ImageFormat::Jp2, ImageFormat::Unknown}) {
        MemoryStream stream(gif);
        const PagePixels page = DecodePagePixels(stream, format, 300);
        EXPECT_EQ(page.status, PagePixelsStatus::NotMeasurable);
        EXPECT_EQ(page.grey, nullptr);
    }
}

TEST(PagePixels, ReductionKeepsTheLongSideAboveTheFloor) {
    struct Case {
        std::int64_t width, height;
        int reduction;
    };
    const Case cases[] = {
        {100, 80, 1},     {1653, 2339, 1},   // A4 at 200 dpi
        {2480, 3508, 2},  {3508, 2480, 2},   // A4 at 300 dpi, either way round
        {4960, 7016, 4},  {9921, 14031, 8},  // A4 at 600 and 1200 dpi
        {60000, 200, 37},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageReductionFor(c.width, c.height), c.reduction) << c.width << "x" << c.height;
        EXPECT_GE(std::max(c.width, c.height) / c.reduction,
                  std::min<std::int64_t>(kPageLongSideFloor, std::max(c.width, c.height)));
    }
}

TEST(GreyReducer, EachPixelIsTheMeanOfItsBlockEdgesIncluded) {
    // 5 x 3 by 2: blocks of 2 x 2, the last column and row hold fewer.
    const std::uint8_t rows[3][5] = {{0, 100, 200, 40, 9}, {20, 60, 0, 80, 11}, {255, 255, 0, 0, 100}};
    GreyReducer reducer(5, 3, 2);
    ASSERT_TRUE(reducer.Ready());
    for (const auto& row : rows) reducer.AddRow(row);
    const OwnedPix reduced = reducer.Finish();
    ASSERT_NE(reduced, nullptr);
    ASSERT_EQ(pixGetWidth(reduced.get()), 3);
    ASSERT_EQ(pixGetHeight(reduced.get()), 2);
    const int expected[2][3] = {{45, 80, 10}, {255, 0, 100}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            l_uint32 value = 0;
            pixGetPixel(reduced.get(), x, y, &value);
            EXPECT_EQ(static_cast<int>(value), expected[y][x]) << x << "," << y;
        }
    }
}

TEST(GreyReducer, RowsNeverAddedStayWhite) {
    GreyReducer reducer(4, 4, 2);
    const std::uint8_t black[4] = {0, 0, 0, 0};
    reducer.AddRow(black);
    reducer.AddRow(black);
    const OwnedPix reduced = reducer.Finish();
    l_uint32 top = 0, bottom = 0;
    pixGetPixel(reduced.get(), 0, 0, &top);
    pixGetPixel(reduced.get(), 0, 1, &bottom);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(bottom, 255u);
}

}  // namespace
}  // namespace quillmere::image
