// Colour modes in the archivist's words: a grey page told from a palette
// one as each decoder reads it, the words the rules accept for 色彩模式,
// 格式与色彩 and 黑白压缩, and the words they refuse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acceptance/acceptance_rules.h"
#include "acceptance/colour_mode.h"
#include "image/image_object.h"
#include "runtime/text_encoding.h"
#include "tests/support/fixture_writers.h"

namespace quillmere::acceptance {
namespace {

namespace fixtures = quillmere::image::fixtures;

// Each fixture is probed from its bytes with its format hint. The table gives the colour count,
// the mode a finding names, and the TIFF compression tag, which stays 0 for JPEG and PNG.
TEST(ColourWords, GreyIsToldFromPaletteAsEachDecoderReadsIt) {
    const struct {
        const char* name;
        fixtures::Bytes bytes;
        image::ImageFormat hint;
        const char* mode;       // as a finding names it
        std::uint32_t colours;  // column M's count, which the fourteen-column sheet keeps
        std::uint16_t tiffCompression;
    } cases[] = {
        {"JPEG grey", fixtures::WriteJpeg({.components = 1, .markers = {}}), image::ImageFormat::Jpg, "灰度", 256, 0},
        {"JPEG colour", fixtures::WriteJpeg({.components = 3, .markers = {}}), image::ImageFormat::Jpg, "彩色", 0, 0},
        {"PNG grey", fixtures::WritePng({.colorType = PNG_COLOR_TYPE_GRAY}), image::ImageFormat::Png, "灰度", 256, 0},
        {"PNG grey 16-bit", fixtures::WritePng({.bitDepth = 16, .colorType = PNG_COLOR_TYPE_GRAY}),
         image::ImageFormat::Png, "灰度", 256, 0},
        {"PNG grey with alpha", fixtures::WritePng({.colorType = PNG_COLOR_TYPE_GRAY_ALPHA}), image::ImageFormat::Png,
         "灰度", 256, 0},
        {"PNG palette", fixtures::WritePng({.colorType = PNG_COLOR_TYPE_PALETTE}), image::ImageFormat::Png, "256色",
         256, 0},
        {"PNG 16-colour palette", fixtures::WritePng({.bitDepth = 4, .colorType = PNG_COLOR_TYPE_PALETTE}),
         image::ImageFormat::Png, "16色", 16, 0},
        {"PNG bitonal", fixtures::WritePng({.bitDepth = 1, .colorType = PNG_COLOR_TYPE_GRAY}), image::ImageFormat::Png,
         "黑白", 2, 0},
        {"TIFF grey", fixtures::WriteTiff({{.bitsPerSample = 8}}), image::ImageFormat::Tif, "灰度", 256,
         COMPRESSION_NONE},
        {"TIFF grey 16-bit, LZW", fixtures::WriteTiff({{.bitsPerSample = 16, .compression = COMPRESSION_LZW}}),
         image::ImageFormat::Tif, "灰度", 256, COMPRESSION_LZW},
        {"TIFF palette", fixtures::WriteTiff({{.bitsPerSample = 8, .photometric = PHOTOMETRIC_PALETTE}}),
         image::ImageFormat::Tif, "256色", 256, COMPRESSION_NONE},
        {"TIFF bitonal G4",
         fixtures::WriteTiff(
             {{.bitsPerSample = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX4}}),
         image::ImageFormat::Tif, "黑白", 2, COMPRESSION_CCITTFAX4},
        {"TIFF colour", fixtures::WriteTiff({{.samplesPerPixel = 3, .photometric = PHOTOMETRIC_RGB}}),
         image::ImageFormat::Tif, "彩色", 0, COMPRESSION_NONE},
    };
    // Both words are accepted by ParseColourMode, so the optionals are dereferenced without a
    // check.
    const ColourMode grey = *ParseColourMode("灰度");
    const ColourMode palette = *ParseColourMode("256色");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const image::ImageProbe probe = image::ProbeImageBytes(c.bytes, c.hint);
        ASSERT_TRUE(probe.decoded);
        // True colour counts 0. Grey counts 256 at 8 and 16 bits and with alpha, and a 1-bit grey
        // is bitonal with 2.
        EXPECT_EQ(probe.colorCount, c.colours);
        EXPECT_EQ(TextToUtf8(ColourModeText(probe)), c.mode);
        // Only an image named 灰度 is in the grey mode, so an 8-bit palette with the same 256
        // colours is not.
        EXPECT_EQ(ModeAllows(grey, probe), std::string(c.mode) == "灰度");
        EXPECT_EQ(ModeAllows(palette, probe), c.colours == 256);  // grey too, as the sheet's 256色
        // The tag is the one each fixture was written with, e.g. LZW for the 16-bit grey TIFF and
        // CCITT G4 for the bitonal one.
        EXPECT_EQ(probe.tiffCompression, c.tiffCompression);
    }
}

TEST(ColourWords, TheRulesTakeTheArchivistsWordsAndRefuseOthers) {
    const struct {
        const char* key;
        const char* value;
        const char* written;  // as the rules file writes it back; nullptr when the value is refused
    } cases[] = {
        {"色彩模式", "彩色, 灰度, 黑白", "彩色, 灰度, 黑白"},
        {"色彩模式", "真彩色、灰度，256色", "真彩色, 灰度, 256色"},
        {"色彩模式", "灰色", nullptr},
        {"色彩模式", "彩色, 灰", nullptr},
        {"格式与色彩", "黑白:TIF, 灰度:JPG, 彩色:JPG", "黑白:TIF, 灰度:JPG, 彩色:JPG"},
        {"格式与色彩", "黑白：tif，灰度 : jpeg", "黑白:TIF, 灰度:JPEG"},
        {"格式与色彩", "256色:PNG", "256色:PNG"},
        {"格式与色彩", "黑白", nullptr},
        {"格式与色彩", "黑白:", nullptr},
        {"格式与色彩", ":TIF", nullptr},
        {"格式与色彩", "灰:JPG", nullptr},
        {"格式与色彩", "黑白:TIF, 彩色", nullptr},
        {"黑白压缩", "G4", "G4"},
        {"黑白压缩", "g4, lzw", "G4, LZW"},
        {"黑白压缩", "无压缩", "无压缩"},
        {"黑白压缩", "G5", nullptr},
        {"黑白压缩", "G4, 最好", nullptr},
    };
    // Refused cases include a colour word outside the list (灰色, 灰), a pair missing either side,
    // and a compression word such as G5 or 最好.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const RulesReading reading = ParseAcceptanceRules(std::string("[验收要求]\n") + c.key + " = " + c.value + "\n");
        ASSERT_EQ(reading.rules.has_value(), c.written != nullptr) << reading.failure.reason.Filled();
        if (!reading.rules) {
            EXPECT_EQ(reading.failure.line, 2);
            EXPECT_NE(reading.failure.reason.Filled().find(c.key), std::string::npos);
            continue;
        }
        // Accepted values come back normalised: 、 and ， become ", ", a full-width colon becomes
        // ":" with the spaces around it dropped, and format and compression names are upper-cased.
        // jpeg stays JPEG rather than becoming JPG.
        EXPECT_EQ(FormatAcceptanceRules(*reading.rules),
                  std::string("[验收要求]\n") + c.key + " = " + c.written + "\n");
    }
}

}  // namespace
}  // namespace quillmere::acceptance
