// The page measures' cost: every page of a folder read and decoded at the
// reduced scale in a bare loop, then the same with the measures, one thread
// per core (or --threads N) taking pages in turn. Prints the wall time and
// the cost per page per core of each pass, and their ratio.
//
//   page_measures_bench DIR [--threads N] [--orientation] [--repeat K]
//
// Passes: decode (read, probe, decode at the reduced scale); measures (the
// same, then skew, borders and blank); with --orientation a third pass adds
// Tesseract's orientation alone.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/image_object.h"
#include "image/page_measures.h"
#include "image/page_orientation.h"
#include "image/page_pixels.h"
#include "runtime/byte_stream.h"

namespace {

using namespace quillmere;
using namespace quillmere::image;

// Orientation is run once, after the repetitions, and only with --orientation.
enum class Pass { Decode, Measures, Orientation };

// The counts are atomic because every worker thread of a pass adds to the same result. seconds is
// written only after the workers have joined.
struct PassResult {
    double seconds = 0;
    std::atomic<int> decoded{0};
    std::atomic<int> findings{0};
};

// Reads the whole file once, then probes and decodes from two separate streams over the same
// bytes, so the decode starts from the first byte. A page that fails to probe or decode is skipped
// silently, yet it still counts in the page total the costs are divided by.
void RunPage(const std::string& path, Pass pass, PageOrientationReader& reader, PassResult& result) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    MemoryStream probeStream(bytes);
    const ImageProbe probe = ProbeImageStream(probeStream, ImageFormat::Jpg);
    if (!probe.decoded) return;
    MemoryStream stream(bytes);
    const PagePixels page = DecodePagePixels(stream, probe.format, probe.xDpi);
    if (page.status != PagePixelsStatus::Decoded) return;
    ++result.decoded;
    if (pass == Pass::Decode) return;
    // The fourth flag is the one the orientation pass sets alone, so that pass measures
    // orientation without skew, borders or blank.
    const PageMeasureRequest request = pass == Pass::Measures ? PageMeasureRequest{true, true, true, false}
                                                              : PageMeasureRequest{false, false, false, true};
    const PageMeasures measures = MeasurePage(page, request, &reader);
    // A page counts once however many of these it shows: skew over 1 degree, any border band,
    // blank, or a turn other than upright.
    const bool skewed = measures.skewDegrees && std::abs(*measures.skewDegrees) > 1.0;
    const bool turned = measures.turn && *measures.turn != PageTurn::Upright;
    if (skewed || !measures.borders.empty() || measures.blank || turned) ++result.findings;
}

// The threads share one atomic index and each claims the next unread file, so a slow page holds up
// only its own thread. Each thread keeps its own PageOrientationReader.
void RunPass(const std::vector<std::string>& files, Pass pass, int threads, PassResult& result) {
    std::atomic<std::size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            PageOrientationReader reader;
            for (std::size_t i = next++; i < files.size(); i = next++) RunPage(files[i], pass, reader, result);
        });
    }
    // Destroying the jthreads joins them, so the clock stops only after every page is done. This
    // also keeps the by-reference lambda captures valid.
    workers.clear();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [--threads N] [--orientation] [--repeat K]\n", argv[0]);
        return 2;
    }
    // hardware_concurrency may report 0; at least one thread is kept.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool orientation = false;
    int repeat = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (arg == "--orientation")
            orientation = true;
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
    }
    std::vector<std::string> files;
    // Extensions are matched exactly as written, so upper-case names such as .JPG are left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".jpg" || extension == ".tif" || extension == ".png")) {
            files.push_back(entry.path().string());
        }
    }
    // Sorting gives every run the same page order to hand out.
    std::sort(files.begin(), files.end());
    const double pages = static_cast<double>(files.size());
    std::printf("%zu pages, %d threads\n", files.size(), threads);
    double decodeSeconds = 0;
    // Each repetition runs decode and then measures afresh. For example, 4 threads taking 2 s over
    // 400 pages give 1000 × 2 × 4 / 400 = 20 ms a page a core. Only the last repetition's decode
    // time is kept as the orientation pass's base.
    for (int r = 0; r < repeat; ++r) {
        PassResult decode;
        RunPass(files, Pass::Decode, threads, decode);
        PassResult measures;
        RunPass(files, Pass::Measures, threads, measures);
        decodeSeconds = decode.seconds;
        std::printf("decode:   %7.2f s, %6.1f ms a page a core (%d decoded)\n", decode.seconds,
                    1000 * decode.seconds * threads / pages, decode.decoded.load());
        std::printf("measures: %7.2f s, %6.1f ms a page a core (%d pages with findings); %.2f x decode\n",
                    measures.seconds, 1000 * measures.seconds * threads / pages, measures.findings.load(),
                    measures.seconds / decode.seconds);
    }
    if (orientation) {
        PassResult turned;
        RunPass(files, Pass::Orientation, threads, turned);
        std::printf("orientation: %7.2f s, %6.1f ms a page a core (%d pages turned); %.2f x decode\n", turned.seconds,
                    1000 * turned.seconds * threads / pages, turned.findings.load(), turned.seconds / decodeSeconds);
    }
    return 0;
}
