// The table of rules keys: every key it holds is read, written back and
// read again the same, and the colour words the rules accept.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "acceptance/acceptance_rules.h"
#include "acceptance/colour_mode.h"
#include "acceptance/rules_keys.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {
namespace {

// A value other than the default for every key; a key added to the table
// without one here fails the first test.
const std::map<std::string, std::string> kSampleValues = {
    {"最低分辨率", "300"},    {"色彩模式", "彩色, 黑白, 16色"},
    {"格式", "JPG, TIF"},     {"格式与色彩", "黑白:TIF, 灰度:JPG, 彩色:JPG"},
    {"黑白压缩", "G4"},       {"最低JPEG质量", "80"},
    {"检查文件", "是"},       {"格式一致", "是"},
    {"页号", "是"},           {"起始页号", "0"},
    {"重复页面", "是"},       {"目录", "/data/目录.csv"},
    {"目录档号列", "案卷号"}, {"目录页数列", "图像数"},
    {"摘要", "是"},           {"最大偏斜", "1.5"},
    {"黑边", "是"},           {"空白页", "是"},
    {"方向", "是"},
};

TEST(RulesKeys, EveryKeyIsReadWrittenBackAndReadAgainTheSame) {
    std::string text = "[验收要求]\n";
    for (const RulesKey& key : RulesKeys()) {
        const auto sample = kSampleValues.find(std::string(key.name));
        ASSERT_NE(sample, kSampleValues.end()) << "no sample value for " << key.name;
        text += std::string(key.name) + " = " + sample->second + "\n";
    }
    const RulesReading reading = ParseAcceptanceRules(text);
    ASSERT_TRUE(reading.rules) << reading.failure.line << " " << reading.failure.reason.Filled();
    // Written back, each key holds the value it was given, in the table's order.
    EXPECT_EQ(FormatAcceptanceRules(*reading.rules), text);
    for (const RulesKey& key : RulesKeys()) {
        EXPECT_EQ(key.written(*reading.rules), kSampleValues.at(std::string(key.name))) << key.name;
        EXPECT_EQ(FindRulesKey(key.name), &key);
    }
    EXPECT_EQ(FindRulesKey("最低分辩率"), nullptr);
}

TEST(RulesKeys, AKeyIsWrittenOnlyWithTheKeyItNeeds) {
    const RulesReading reading = ParseAcceptanceRules("[验收要求]\n起始页号 = 0\n目录档号列 = 案卷号\n");
    ASSERT_TRUE(reading.rules);
    EXPECT_EQ(FormatAcceptanceRules(*reading.rules), "[验收要求]\n");
    for (const RulesKey& key : RulesKeys()) {
        if (key.needs.empty()) continue;
        const RulesKey* needed = FindRulesKey(key.needs);
        ASSERT_NE(needed, nullptr) << key.name << " needs " << key.needs;
        EXPECT_NE(needed, &key);
    }
}

TEST(RulesKeys, ABadValueLeavesTheRulesAsTheyWere) {
    for (const RulesKey& key : RulesKeys()) {
        if (key.kind == RulesKeyKind::File) continue;  // any path is a name; the file is looked for later
        SCOPED_TRACE(std::string(key.name));
        AcceptanceRules rules;
        const std::string before = FormatAcceptanceRules(rules);
        // Any text is a format's or a column's name, but none is empty.
        const char* bad = key.take(rules, key.kind == RulesKeyKind::Value ? "" : "也许", 3);
        ASSERT_NE(bad, nullptr);
        EXPECT_NE(std::string(bad).find("%s"), std::string::npos);
        EXPECT_EQ(FormatAcceptanceRules(rules), before);
    }
}

TEST(ColourMode, TheWordsAnArchiveUses) {
    const struct {
        const char* word;
        bool valid;
        ColourMode::Kind kind;
        std::uint32_t colours;
    } cases[] = {
        {"真彩色", true, ColourMode::Kind::TrueColour, 0},
        {"彩色", true, ColourMode::Kind::TrueColour, 0},
        {"灰度", true, ColourMode::Kind::Grey, 0},
        {"黑白", true, ColourMode::Kind::Colours, 2},
        {"2色", true, ColourMode::Kind::Colours, 2},
        {"256色", true, ColourMode::Kind::Colours, 256},
        {"4294967295色", true, ColourMode::Kind::Colours, 4294967295u},
        {"4294967296色", false, {}, 0},
        {"0色", false, {}, 0},
        {"色", false, {}, 0},
        {"-2色", false, {}, 0},
        {"256", false, {}, 0},
        {"彩", false, {}, 0},
        {"灰色", false, {}, 0},
        {"灰阶", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<ColourMode> mode = ParseColourMode(c.word);
        ASSERT_EQ(mode.has_value(), c.valid);
        if (!mode) continue;
        EXPECT_EQ(mode->kind, c.kind);
        EXPECT_EQ(mode->colours, c.colours);
        EXPECT_EQ(TextToUtf8(mode->word), c.word);
    }
}

TEST(ColourMode, AnImageIsInTheModeItsColoursSay) {
    // Grey levels and a palette of 256 have one colour count; only the grey flag tells them apart.
    const struct {
        const char* name;
        std::uint32_t colours;
        bool grey;
        const char* text;                // as a finding names it
        std::vector<std::string> modes;  // the rules' words the image is in
    } cases[] = {
        {"colour", 0, false, "彩色", {"彩色", "真彩色"}},
        {"grey", 256, true, "灰度", {"灰度", "256色"}},  // the sheet shows it as 256色
        {"palette", 256, false, "256色", {"256色"}},
        {"bitonal", 2, false, "黑白", {"黑白", "2色"}},
        {"sixteen", 16, false, "16色", {"16色"}},
    };
    const std::vector<std::string> words = {"彩色", "真彩色", "灰度", "256色", "黑白", "2色", "16色"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::ImageProbe probe;
        probe.colorCount = c.colours;
        probe.grey = c.grey;
        EXPECT_EQ(TextToUtf8(ColourModeText(probe)), c.text);
        for (const std::string& word : words) {
            const bool listed = std::ranges::find(c.modes, word) != c.modes.end();
            EXPECT_EQ(ModeAllows(*ParseColourMode(word), probe), listed) << word;
        }
    }
}

}  // namespace
}  // namespace quillmere::acceptance
