/*
 * Tests decoding an image file into a handle, or probing it into a plain value, for its width,
 * height, resolution, colour count, JPEG quality and error texts. The format hint picks the
 * decoder tried first. If that decoder fails, detection tries the others without trying it again,
 * and the hinted decoder's message stays as the last error. A failed decode leaves the handle
 * reporting kStartup rather than the previous file's values. AdoptProbe must give the same handle
 * as a direct decode, whether the file is read from disk, from memory or on several threads at
 * once.
 */
#include "image/decoders.h"
#include "image/image_object.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <thread>

#include "runtime/memory_file_system.h"
#include "runtime/real_file_system.h"
#include "runtime/text_encoding.h"
#include "tests/support/fixture_writers.h"
#include "tests/support/sanitizer_build.h"

namespace quillmere::image {
namespace {

using fixtures::Bytes;
using fixtures::TempDir;

// Wraps a native path as Text through TextFromUtf8; NonUtf8FileNamesAreFound sends GBK bytes
// through it and still expects the file to be opened.
Text PathText(const std::string& nativePath) { return TextFromUtf8(nativePath); }

// The five getters gathered into one value, so that one EXPECT_EQ checks them all; the defaulted
// == compares field by field.
struct Properties {
    std::int32_t width;
    std::int32_t height;
    std::int32_t xDpi;
    std::uint32_t colorCount;
    std::uint8_t quality;
    friend bool operator==(const Properties&, const Properties&) = default;
};

// Lets gtest print a mismatch, e.g. "2480x35 300dpi 256 colours q75"; quality is widened to int
// because a uint8_t would print as a character.
std::ostream& operator<<(std::ostream& out, const Properties& p) {
    return out << p.width << "x" << p.height << " " << p.xDpi << "dpi " << p.colorCount << " colours q"
               << int{p.quality};
}

// Field order must match the struct's; an empty handle reads as all zeros
// (EmptyHandleAnswersZero).
Properties Read(const ImageHandle& handle) {
    return {GetWidth(handle), GetHeight(handle), GetXDPI(handle), GetNumColors(handle), GetJpegQuality(handle)};
}

// What a handle reports after a failed decode: no size or colours, 96 dpi and quality 90. This
// differs from an empty handle, which reports 0 for every field.
constexpr Properties kStartup = {0, 0, 96, 0, 90};

// Turns a UTF-8 literal into the bytes Text stores, so expected Chinese error texts compare byte
// for byte with GetLastError(...).bytes().
std::string Gb(const char* utf8) { return TextFromUtf8(utf8).bytes(); }

// Each test gets a fresh temporary folder, a real file system for the probe calls, and an empty
// handle; the writers below put a fixture into dir and return its path.
class ImageObjectTest : public ::testing::Test {
protected:
    // One grey component at 300 dots per inch; JpegDecodesOnHintedAttempt reads it back as 256
    // colours, 300 dpi and quality 75.
    std::string GreyJpeg300() const {
        fixtures::JpegSpec fixture;
        fixture.width = 2480;
        fixture.height = 35;
        fixture.components = 1;
        fixture.densityUnit = 1;
        fixture.xDensity = fixture.yDensity = 300;
        return dir.Write("grey.jpg", fixtures::WriteJpeg(fixture));
    }
    // 118.11 pixels per centimetre is 118.11 × 2.54 ≈ 300 dpi, which the tests expect back; RGB
    // reports 0 colours.
    std::string RgbTiff() const {
        fixtures::TiffPage page;
        page.width = 40;
        page.height = 30;
        page.bitsPerSample = 8;
        page.samplesPerPixel = 3;
        page.photometric = PHOTOMETRIC_RGB;
        page.resolution = true;
        page.xResolution = page.yResolution = 118.11f;
        page.unit = RESUNIT_CENTIMETER;
        return dir.Write("page.tif", fixtures::WriteTiff({page}));
    }
    // Starts with "pl", the bytes 0x70 0x6c that the JPEG decoder's error quotes.
    std::string TextFile() const { return dir.WriteText("notes.txt", "plain text, not an image\n"); }

    TempDir dir;
    RealFileSystem fs_;
    ImageHandle handle;
};

// Zero even for dpi and quality, which kStartup sets to 96 and 90: an empty handle has no defaults
// at all.
TEST_F(ImageObjectTest, EmptyHandleAnswersZero) {
    EXPECT_TRUE(handle.empty());
    EXPECT_EQ(Read(handle), (Properties{0, 0, 0, 0, 0}));
    EXPECT_TRUE(GetLastError(handle).empty());
}

// The path is refused before any file is opened, so the probe's pathAccepted is false and adopting
// it leaves the handle empty.
TEST_F(ImageObjectTest, ShortPathLeavesHandleEmpty) {
    EXPECT_FALSE(DecodeFromFile(handle, Text("abc"), ImageFormat::Jpg));
    EXPECT_TRUE(handle.empty());
    const ImageProbe probe = ProbeImageFile(fs_, Text("abc"), ImageFormat::Jpg);
    EXPECT_FALSE(probe.pathAccepted);
    AdoptProbe(handle, probe);
    EXPECT_TRUE(handle.empty());
}

// The hinted decoder succeeds at once, so no error text is left behind.
TEST_F(ImageObjectTest, JpegDecodesOnHintedAttempt) {
    EXPECT_TRUE(DecodeFromFile(handle, PathText(GreyJpeg300()), ImageFormat::Jpg));
    // 75: libjpeg's default quality, read back from the tables.
    EXPECT_EQ(Read(handle), (Properties{2480, 35, 300, 256, 75}));
    EXPECT_TRUE(GetLastError(handle).empty());
}

// 11811 pixels per metre × 0.0254 ≈ 300 dpi. Neither file is JPEG, so quality stays at 90 and both
// decode only after the Jpg hint has failed.
TEST_F(ImageObjectTest, OtherFormatsDecodeThroughDetection) {
    fixtures::PngSpec png;
    png.width = 12;
    png.height = 9;
    png.phys = true;
    png.xPerUnit = png.yPerUnit = 11811;
    const std::string pngPath = dir.Write("scan.png", fixtures::WritePng(png));

    EXPECT_TRUE(DecodeFromFile(handle, PathText(RgbTiff()), ImageFormat::Jpg));
    EXPECT_EQ(Read(handle), (Properties{40, 30, 300, 0, 90}));
    // The hinted decoder's message stays as the last error text.
    EXPECT_EQ(GetLastError(handle).bytes(), "Not a JPEG file: starts with 0x49 0x49");

    EXPECT_TRUE(DecodeFromFile(handle, PathText(pngPath), ImageFormat::Jpg));
    EXPECT_EQ(Read(handle), (Properties{12, 9, 300, 0, 90}));
}

// Without a failed attempt first, the last error stays empty, unlike the same TIFF under a Jpg
// hint.
TEST_F(ImageObjectTest, HintedDecoderRunsAloneWhenItSucceeds) {
    EXPECT_TRUE(DecodeFromFile(handle, PathText(RgbTiff()), ImageFormat::Tif));
    EXPECT_EQ(Read(handle), (Properties{40, 30, 300, 0, 90}));
    EXPECT_TRUE(GetLastError(handle).empty());
}

// Each hint leaves its own decoder's message, and Unknown leaves detection's message. Whatever the
// text, the properties fall back to kStartup after every failure.
TEST_F(ImageObjectTest, UnknownFileLastErrorTexts) {
    const std::string text = TextFile();
    struct Case {
        ImageFormat format;
        std::string error;
    };
    const Case cases[] = {
        {ImageFormat::Jpg, "Not a JPEG file: starts with 0x70 0x6c"},
        {ImageFormat::Unknown, Gb("解码: 未知或错误的图像格式")},
        {ImageFormat::Tif, "Error encountered while opening TIFF file"},
        {ImageFormat::Png, "Not a PNG file"},
        // A code that names no decoder: detection fails and the text from before is put back.
        {static_cast<ImageFormat>(99), ""},
        {static_cast<ImageFormat>(-1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_FALSE(DecodeFromFile(handle, PathText(text), c.format));
        EXPECT_EQ(GetLastError(handle).bytes(), c.error);
        EXPECT_EQ(Read(handle), kStartup);
    }
}

// The bare TIFF's 8x4 and 256 colours come from the TiffPage defaults; 96 is kStartup's dpi, not
// the 300 of the file before.
TEST_F(ImageObjectTest, EveryFileStandsAlone) {
    // A failed decode after a good one reports the defaults, not the previous file.
    ASSERT_TRUE(DecodeFromFile(handle, PathText(GreyJpeg300()), ImageFormat::Jpg));
    EXPECT_FALSE(DecodeFromFile(handle, PathText(TextFile()), ImageFormat::Jpg));
    EXPECT_EQ(Read(handle), kStartup);
    EXPECT_EQ(GetLastError(handle).bytes(), "Not a JPEG file: starts with 0x70 0x6c");

    // A TIFF without resolution after a 300-dpi file shows 96.
    ASSERT_TRUE(DecodeFromFile(handle, PathText(GreyJpeg300()), ImageFormat::Jpg));
    const std::string bare = dir.Write("bare.tif", fixtures::WriteTiff({fixtures::TiffPage{}}));
    ASSERT_TRUE(DecodeFromFile(handle, PathText(bare), ImageFormat::Jpg));
    EXPECT_EQ(Read(handle), (Properties{8, 4, 96, 256, 90}));
}

// A missing file fails with an empty last error, since no decoder ran, and still resets the
// properties.
TEST_F(ImageObjectTest, FilesThatCannotBeReadFail) {
    ASSERT_TRUE(DecodeFromFile(handle, PathText(GreyJpeg300()), ImageFormat::Jpg));
    EXPECT_FALSE(DecodeFromFile(handle, PathText(dir.path() + "/missing.jpg"), ImageFormat::Jpg));
    EXPECT_EQ(Read(handle), kStartup);
    EXPECT_TRUE(GetLastError(handle).empty());

    // A FIFO is refused without blocking; a directory is not read either.
    const std::string fifo = dir.path() + "/pipe.jpg";
    // A blocking open on a FIFO with no writer would hang the test, so reaching the next line
    // shows it was refused.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(DecodeFromFile(handle, PathText(fifo), ImageFormat::Jpg));
    EXPECT_FALSE(DecodeFromFile(handle, PathText(dir.path()), ImageFormat::Jpg));
    // Failed decodes reset the properties but do not empty the handle; only Free does.
    EXPECT_FALSE(handle.empty());
}

TEST_F(ImageObjectTest, NonUtf8FileNamesAreFound) {
    // Checks that the name bytes reach the file system unchanged.
    const std::string name = "\xB5\xB5\xB0\xB8.jpg";  // GBK bytes, not UTF-8
    fixtures::JpegSpec fixture;
    const std::string path = dir.Write(name, fixtures::WriteJpeg(fixture));
    EXPECT_TRUE(DecodeFromFile(handle, PathText(path), ImageFormat::Jpg));
    // 16 is JpegSpec's default width.
    EXPECT_EQ(GetWidth(handle), 16);
}

// A second Free on an empty handle must be harmless, and an emptied handle reads as zero.
TEST_F(ImageObjectTest, FreeEmptiesHandleAndIsIdempotent) {
    ASSERT_TRUE(DecodeFromFile(handle, PathText(GreyJpeg300()), ImageFormat::Jpg));
    Free(handle);
    EXPECT_TRUE(handle.empty());
    Free(handle);
    EXPECT_TRUE(handle.empty());
    EXPECT_EQ(GetWidth(handle), 0);
}

// Checked for a JPEG, a TIFF reached through detection and an undecodable file, covering success,
// fallback and failure; Y dpi is compared too, since Read takes only X.
TEST_F(ImageObjectTest, AdoptedProbeEqualsDirectDecode) {
    const std::string paths[] = {GreyJpeg300(), RgbTiff(), TextFile()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ImageHandle direct;
        const bool decoded = DecodeFromFile(direct, PathText(path), ImageFormat::Jpg);
        const ImageProbe probe = ProbeImageFile(fs_, PathText(path), ImageFormat::Jpg);
        EXPECT_EQ(probe.decoded, decoded);
        ImageHandle adopted;
        AdoptProbe(adopted, probe);
        EXPECT_EQ(Read(adopted), Read(direct));
        EXPECT_EQ(GetLastError(adopted), GetLastError(direct));
        EXPECT_EQ(GetYDPI(adopted), GetYDPI(direct));

    }
}

// The path is accepted and the open fails. notReadReason carries the file system's text, while
// lastError stays empty because no decoder saw any bytes.
TEST_F(ImageObjectTest, WhatCannotBeOpenedSaysWhyAndNothingBlocks) {
    // A FIFO without a writer, a directory and a missing file: none is read.
    const std::string fifo = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path() + "/folder.jpg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "not a regular file"},
        {folder, "Is a directory"},
        {dir.path() + "/missing.jpg", "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const ImageProbe probe = ProbeImageFile(fs_, PathText(path), ImageFormat::Jpg);
        EXPECT_TRUE(probe.pathAccepted);
        EXPECT_FALSE(probe.decoded);
        EXPECT_EQ(probe.width, 0);
        EXPECT_EQ(probe.notReadReason.Filled(), reason);
        EXPECT_EQ(probe.lastError, Text());
    }
    // A file that decodes has no reason.
    EXPECT_TRUE(ProbeImageFile(fs_, PathText(GreyJpeg300()), ImageFormat::Jpg).notReadReason.empty());
}

TEST_F(ImageObjectTest, ReasonNotReadNamesTheDecoderWhoseSignatureMatched) {
    // 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk (4 length, 4 type, 13 data,
    // 4 CRC), so the header matches and the read fails after it.
    const std::string png(reinterpret_cast<const char*>(fixtures::WritePng({}).data()), 33);  // ends after IHDR
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;  // UTF-8
    };
    const Case cases[] = {
        {"text", "plain words in a text file", "未知或错误的图像格式"},
        {"empty", "", "未知或错误的图像格式"},
        {"png cut after its header", png, "PNG: Read Error"},
        {"BM and nothing usable", std::string("BM") + std::string(20, 'x'), "BMP: Error reading BMP info"},
        {"GIF signature only", "GIF89a", "GIF: Not a GIF"},
        {"JPEG start only", std::string("\xFF\xD8\xFF\xE0", 4), "JPEG: JPEG datastream contains no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // Probes straight from memory, with no file system. A reason is prefixed by the decoder
        // whose signature matched; where none matched, the generic text is given.
        const ImageProbe probe = ProbeImageBytes(std::span<const unsigned char>(bytes, c.bytes.size()), ImageFormat::Jpg);
        EXPECT_FALSE(probe.decoded);
        EXPECT_EQ(probe.notReadReason.Filled(), c.reason);
        // The library's last error stays the hinted decoder's (libjpeg's), whatever the file.
        {
            // Runs libjpeg alone over the same bytes to get the text the probe's lastError must
            // equal.
            MemoryStream stream(std::span<const unsigned char>(bytes, c.bytes.size()));
            CodecImage jpeg(ImageFormat::Jpg);
            DecodeJpeg(stream, jpeg);
            EXPECT_EQ(probe.lastError.bytes(), jpeg.settings.lastError);
        }
    }
    EXPECT_TRUE(ProbeImageBytes(fixtures::WritePng({}), ImageFormat::Jpg).notReadReason.empty());
}

// Counts the reads that begin at the start of the stream: each decoder
// attempt makes at least one, the JPEG decoder two (its EXIF scan, then libjpeg).
class StartCountingStream final : public ByteStream {
public:
    // Reads through an in-memory stream over the bytes and counts only the calls made at position
    // 0.
    explicit StartCountingStream(const Bytes& bytes) : inner_(std::span<const unsigned char>(bytes)) {}

    // Counted at offset zero, so an attempt that rewinds and reads again adds one more; reads
    // further in are not counted.
    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        if (inner_.Tell() == 0) ++readsAtStart;
        return inner_.Read(buffer, size, count);
    }
    bool Seek(std::int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    std::int64_t Tell() const override { return inner_.Tell(); }
    // Counted as well, because a decoder may take its first byte with GetC instead of Read.
    int GetC() override {
        if (inner_.Tell() == 0) ++readsAtStart;
        return inner_.GetC();
    }
    bool Eof() const override { return inner_.Eof(); }
    std::int64_t Size() const override { return inner_.Size(); }

    int readsAtStart = 0;

private:
    MemoryStream inner_;
};

// Hinted runs must make exactly as many reads at the start as detection alone. The failed hint's
// attempt plus detection without that decoder equals detection's full pass. The ASSERT_GT shows
// that detection tried more than the JPEG decoder's two reads.
TEST_F(ImageObjectTest, AFailedHintIsNotTriedAgainInDetection) {
    // Detection alone tries every decoder once. A failed hint adds nothing:
    // its decoder would fail the same way again, so detection skips it.
    fixtures::TiffPage page;
    const Bytes tiff = fixtures::WriteTiff({page});
    const Bytes text = {'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't', '\n'};
    for (const Bytes* file : {&tiff, &text}) {
        StartCountingStream detectionOnly(*file);
        const ImageProbe detected = ProbeImageStream(detectionOnly, ImageFormat::Unknown);
        ASSERT_GT(detectionOnly.readsAtStart, 2);
        for (const ImageFormat hint : {ImageFormat::Jpg, ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Gif}) {
            SCOPED_TRACE(static_cast<int>(hint));
            StartCountingStream hinted(*file);
            const ImageProbe probe = ProbeImageStream(hinted, hint);
            EXPECT_EQ(hinted.readsAtStart, detectionOnly.readsAtStart);
            EXPECT_EQ(probe.decoded, detected.decoded);
            EXPECT_EQ(probe.width, detected.width);
        }
    }
    // The texts stay those of the failed hint.
    StartCountingStream hintedJpeg(text);
    EXPECT_EQ(ProbeImageStream(hintedJpeg, ImageFormat::Jpg).lastError.bytes(), "Not a JPEG file: starts with 0x70 0x6c");
    StartCountingStream hintedTiff(tiff);
    EXPECT_EQ(ProbeImageStream(hintedTiff, ImageFormat::Jpg).lastError.bytes(), "Not a JPEG file: starts with 0x49 0x49");
}

// The memory copies hold the disk files' bytes under other paths, so any difference comes from the
// file system layer.
TEST_F(ImageObjectTest, TheSameFileDecodesAlikeFromDiskAndFromMemory) {
    const std::pair<std::string, std::string> files[] = {
        {GreyJpeg300(), "/m/grey.jpg"}, {RgbTiff(), "/m/page.tif"}, {TextFile(), "/m/notes.txt"}};
    MemoryFileSystem memory;
    for (const auto& [disk, inMemory] : files) {
        std::ifstream in(disk, std::ios::binary);
        memory.AddFileWithBytes(inMemory, std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    }
    for (const auto& [disk, inMemory] : files) {
        SCOPED_TRACE(disk);
        ImageHandle fromDisk;
        ImageHandle fromMemory;
        EXPECT_EQ(DecodeFromFile(fs_, fromDisk, PathText(disk), ImageFormat::Jpg),
                  DecodeFromFile(memory, fromMemory, Text(inMemory), ImageFormat::Jpg));
        EXPECT_EQ(Read(fromMemory), Read(fromDisk));
        EXPECT_EQ(GetLastError(fromMemory), GetLastError(fromDisk));
    }
}

// 4 threads × 50 rounds × 3 files make 600 probes, each compared with the single-thread result.
// Each thread counts into its own slot so the counters are not written concurrently.
TEST_F(ImageObjectTest, ProbesOnManyThreadsAgreeWithOneThread) {
    const std::string paths[] = {GreyJpeg300(), RgbTiff(), TextFile()};
    std::vector<ImageProbe> expected;
    for (const std::string& path : paths) expected.push_back(ProbeImageFile(fs_, PathText(path), ImageFormat::Jpg));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (std::size_t i = 0; i < 3; ++i) {
                    const ImageProbe probe = ProbeImageFile(fs_, PathText(paths[i]), ImageFormat::Jpg);
                    if (probe.width != expected[i].width || probe.xDpi != expected[i].xDpi ||
                        probe.lastError != expected[i].lastError) {
                        ++mismatches[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST_F(ImageObjectTest, HugeHeadersNeedNoLargeAllocation) {
    // Skipped because under such a sanitizer the capped address space would fail for reasons other
    // than the decoder.
    if (quillmere::testing::kShadowMemorySanitizer) GTEST_SKIP() << "the sanitizer's shadow memory exceeds any cap";
    // 100000 x 100000 at 24 bits would be 30 GB of pixels; the probe must
    // succeed with the address space capped far below that.
    fixtures::TiffPage page;
    page.bitsPerSample = 8;
    page.samplesPerPixel = 3;
    page.photometric = PHOTOMETRIC_RGB;
    Bytes tiff = fixtures::WriteTiff({page});
    // Bytes 4 to 6 hold the little-endian offset of the first directory; byte 7 is taken as zero
    // for this small fixture.
    const std::uint32_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16;
    const std::uint16_t count = static_cast<std::uint16_t>(tiff[directory] | tiff[directory + 1] << 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each 12-byte entry holds the tag (2 bytes), type (2), count (4) and value (4), after the
        // 2-byte entry count.
        const std::size_t entry = directory + 2 + 12 * i;
        const int tag = tiff[entry] | tiff[entry + 1] << 8;
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
        // Writes the low byte of the type as LONG, so the value field is read as 32 bits and can
        // hold 100000.
        tiff[entry + 2] = TIFF_LONG;
        // 0x0186A0 = 1 × 65536 + 0x86A0 (34464) = 100000, stored little-endian.
        tiff[entry + 8] = 0xA0; tiff[entry + 9] = 0x86; tiff[entry + 10] = 0x01; tiff[entry + 11] = 0;  // 100000
    }
    const std::string path = dir.Write("huge.tif", tiff);
    // The body runs in a child process, so the 1 GiB address-space cap never reaches the rest of
    // the tests; exit code 0 means decoding succeeded and read the full size.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 1024ul * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            ImageHandle huge;
            const bool ok = DecodeFromFile(huge, PathText(path), ImageFormat::Jpg);
            std::exit(ok && GetWidth(huge) == 100000 && GetHeight(huge) == 100000 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs body with standard output and standard error sent to a file; returns what was written.
template <typename Body>
std::string CaptureOutput(const TempDir& dir, Body body) {
    // Output already buffered is flushed before the redirect so it does not land in the file, and
    // the body's output is flushed before restoring. dup keeps the original descriptors, so writes
    // made straight to file descriptors 1 and 2 are caught as well.
    const std::string path = dir.path() + "/captured.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 1);
    dup2(file, 2);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(file);
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each fixture is cut at 3, 20, 45 and size − 9 bytes, and byte 12 is flipped with 0x5A where it
// exists. That gives 12 files, each decoded under 4 hints, with no output allowed from any
// decoder.
TEST_F(ImageObjectTest, DamagedFilesPrintNothing) {
    const Bytes jpeg = fixtures::WriteJpeg({});
    const Bytes png = fixtures::WritePng({});
    const Bytes tiff = fixtures::WriteTiff({fixtures::TiffPage{}});
    std::vector<std::string> paths;
    int index = 0;
    for (const Bytes* whole : {&jpeg, &png, &tiff}) {
        for (std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{45}, whole->size() - 9}) {
            Bytes damaged(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(std::min(cut, whole->size())));
            if (damaged.size() > 12) damaged[12] ^= 0x5A;
            paths.push_back(dir.Write("damaged" + std::to_string(index++), damaged));
        }
    }
    const std::string printed = CaptureOutput(dir, [&] {
        for (const std::string& path : paths) {
            for (const ImageFormat format : {ImageFormat::Unknown, ImageFormat::Jpg, ImageFormat::Png, ImageFormat::Tif}) {
                DecodeFromFile(handle, PathText(path), format);
            }
        }
    });
    EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace quillmere::image
