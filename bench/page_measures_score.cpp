// Scores the page measures on a labelled set (tests/support/page_set.py):
// every fault found, no false finding, and the skew error's median and
// 95th percentile; with --time, the cost per page.
//
//   page_measures_score DIR [--limit DEGREES] [--orientation] [--list]
//
// A page counts as skewed when its label leans more than the limit (1° by
// default), as the check's 最大偏斜 would judge it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_object.h"
#include "image/page_measures.h"
#include "image/page_orientation.h"
#include "image/page_pixels.h"
#include "runtime/byte_stream.h"

namespace {

using namespace quillmere;
using namespace quillmere::image;

// One row of labels.csv. skew is in degrees, borders maps an edge name to its depth, and turn is
// 0, 90, 180 or 270. The third column is not read.
struct Label {
    std::string file;
    std::string kase;
    double skew = 0;
    std::map<std::string, double> borders;
    bool blank = false;
    int turn = 0;
};

// getline yields no field after a trailing comma, so one is added: "a,b," gives "a", "b" and "".
// Quoted fields are not handled.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The first getline drops the header row. Carriage returns are stripped so CRLF files read the
// same. Rows with fewer than seven fields are skipped, and a missing file gives no labels.
std::vector<Label> ReadLabels(const std::string& dir) {
    std::ifstream in(dir + "/labels.csv");
    std::string line;
    std::getline(in, line);
    std::vector<Label> labels;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto f = SplitCsv(line);
        if (f.size() < 7) continue;
        Label label;
        label.file = f[0];
        label.kase = f[1];
        label.skew = std::stod(f[3]);
        std::stringstream borders(f[4]);
        std::string pair;
        // The borders field reads "left:3.5;top:2" as left 3.5 and top 2. A pair without a colon
        // is ignored.
        while (std::getline(borders, pair, ';')) {
            const auto colon = pair.find(':');
            if (colon != std::string::npos) label.borders[pair.substr(0, colon)] = std::stod(pair.substr(colon + 1));
        }
        label.blank = f[5] == "1";
        label.turn = std::stoi(f[6]);
        labels.push_back(label);
    }
    return labels;
}

// The names match the border keys of the labels, so a measured band and a label edge compare as
// strings.
const char* EdgeName(PageEdge edge) {
    switch (edge) {
        case PageEdge::Left: return "left";
        case PageEdge::Right: return "right";
        case PageEdge::Top: return "top";
        case PageEdge::Bottom: return "bottom";
    }
    return "?";
}

// The degrees match the labels' turn column. The -1 after the switch is used elsewhere for "no
// turn measured".
int TurnDegrees(PageTurn turn) {
    switch (turn) {
        case PageTurn::Upright: return 0;
        case PageTurn::TurnedLeft: return 90;
        case PageTurn::UpsideDown: return 180;
        case PageTurn::TurnedRight: return 270;
    }
    return -1;
}

// Nearest rank on a sorted copy, index = ceil(share × n) − 1. With n = 20, 0.95 gives index 18
// (the 19th smallest), 0.5 gives index 9, and 1.0 gives the largest.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [--limit DEGREES] [--orientation] [--list]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    double limit = 1.0;
    bool orientation = false;
    bool list = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc)
            limit = std::atof(argv[++i]);
        else if (arg == "--orientation")
            orientation = true;
        else if (arg == "--list")
            list = true;
    }
    // Orientation is requested, and the reader passed, only with --orientation.
    PageMeasureRequest request{true, true, true, orientation};
    PageOrientationReader reader;
    const auto labels = ReadLabels(dir);
    int faults = 0, found = 0, falseFindings = 0, undecoded = 0;
    std::vector<double> skewErrors;
    double decodeSeconds = 0, measureSeconds = 0;
    for (const Label& label : labels) {
        const std::string path = dir + "/" + label.file;
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        MemoryStream probeStream(bytes);
        // Unlike the cost bench, a failed probe is not skipped here; the decode status alone
        // decides.
        const ImageProbe probe = ProbeImageStream(probeStream, ImageFormat::Jpg);
        MemoryStream stream(bytes);
        const auto start = std::chrono::steady_clock::now();
        const PagePixels page = DecodePagePixels(stream, probe.format, probe.xDpi);
        const auto decoded = std::chrono::steady_clock::now();
        // Undecoded pages add no time. The per-page times are still divided by every labelled
        // page.
        if (page.status != PagePixelsStatus::Decoded) {
            ++undecoded;
            std::printf("%s: not decoded: %s\n", label.file.c_str(), page.reason.c_str());
            continue;
        }
        const PageMeasures measures = MeasurePage(page, request, orientation ? &reader : nullptr);
        const auto measured = std::chrono::steady_clock::now();
        decodeSeconds += std::chrono::duration<double>(decoded - start).count();
        measureSeconds += std::chrono::duration<double>(measured - decoded).count();

        std::string problems;
        // Skew.
        const bool skewFault = std::fabs(label.skew) > limit;
        const bool skewFound = measures.skewDegrees && std::fabs(*measures.skewDegrees) > limit;
        if (skewFault) ++faults;
        if (skewFault && skewFound) ++found;
        if (skewFault && !skewFound) problems += " missed-skew";
        if (!skewFault && skewFound) ++falseFindings, problems += " false-skew";
        // Skew error is gathered only for non-blank pages. A page with no skew measure is a
        // problem unless its case name starts with "decoy_", except decoy_photo, which is still
        // expected to be measured.
        if (!label.blank) {
            if (measures.skewDegrees)
                skewErrors.push_back(std::fabs(*measures.skewDegrees - label.skew));
            else if (label.kase.rfind("decoy_", 0) != 0 || label.kase == "decoy_photo")
                problems += " no-skew-measure";
        }
        // Borders: each labelled edge found, no other.
        for (const auto& [edge, depth] : label.borders) {
            // Each labelled edge is one fault and is found when a band on the same edge is
            // measured; the depths are not compared.
            ++faults;
            const auto hit = std::find_if(measures.borders.begin(), measures.borders.end(),
                                          [&](const EdgeBand& band) { return edge == EdgeName(band.edge); });
            if (hit != measures.borders.end())
                ++found;
            else
                problems += " missed-border-" + edge;
        }
        // Any band on an edge the label lacks counts as a false finding.
        for (const EdgeBand& band : measures.borders) {
            if (!label.borders.count(EdgeName(band.edge))) {
                ++falseFindings;
                problems += std::string(" false-border-") + EdgeName(band.edge);
            }
        }
        // Blank.
        if (label.blank) ++faults;
        if (label.blank && measures.blank) ++found;
        if (label.blank && !measures.blank) problems += " missed-blank";
        if (!label.blank && measures.blank) ++falseFindings, problems += " false-blank";
        // Orientation.
        if (orientation) {
            // A missing turn becomes -1, so a labelled turn that was not measured prints as
            // missed-turn(-1).
            const int turn = measures.turn ? TurnDegrees(*measures.turn) : -1;
            if (label.turn != 0) ++faults;
            if (label.turn != 0 && turn == label.turn) ++found;
            if (label.turn != 0 && turn != label.turn) problems += " missed-turn(" + std::to_string(turn) + ")";
            // Requiring turn > 0 means neither an upright page nor a missing measure counts as a
            // false turn.
            if (label.turn == 0 && turn > 0) ++falseFindings, problems += " false-turn(" + std::to_string(turn) + ")";
        }
        if (list || !problems.empty()) {
            std::string bands;
            for (const EdgeBand& band : measures.borders) {
                // to_string gives six decimals and four characters are kept: 12.345 prints as
                // "12.3" and 3.5 as "3.50".
                bands += std::string(EdgeName(band.edge)) + ":" + std::to_string(band.depthMm).substr(0, 4) + " ";
            }
            std::printf(
                "%-26s label skew %6.2f measured %6s  borders %s blank %d turn %d%s\n", label.file.c_str(), label.skew,
                measures.skewDegrees ? std::to_string(*measures.skewDegrees).substr(0, 6).c_str() : "-", bands.c_str(),
                measures.blank ? 1 : 0, measures.turn ? TurnDegrees(*measures.turn) : -1, problems.c_str());
        }
    }
    const int pages = static_cast<int>(labels.size());
    std::printf("pages %d, not decoded %d\n", pages, undecoded);
    std::printf("faults %d, found %d, false findings %d\n", faults, found, falseFindings);
    // Percentile at 1.0 is the largest error.
    std::printf("skew error over %zu pages: median %.3f°, 95th percentile %.3f°, largest %.3f°\n", skewErrors.size(),
                Percentile(skewErrors, 0.5), Percentile(skewErrors, 0.95), Percentile(skewErrors, 1.0));
    // max(1, pages) keeps an empty label set from dividing by zero.
    std::printf("time per page: decode %.1f ms, measures %.1f ms\n", 1000 * decodeSeconds / std::max(1, pages),
                1000 * measureSeconds / std::max(1, pages));
    return 0;
}
