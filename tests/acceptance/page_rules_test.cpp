// The page rules (最大偏斜, 黑边, 空白页, 方向): their keys in the rules file,
// the findings the check makes of a page's measures, and whole runs in
// memory where pages are decoded only when one of them is on.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../support/counting_file_system.h"
#include "../support/fake_window.h"
#include "../support/jpeg_fixture.h"
#include "../support/memory_workbook.h"
#include "acceptance/acceptance_check.h"
#include "acceptance/acceptance_rules.h"
#include "runtime/memory_file_system.h"
#include "runtime/text_encoding.h"
#include "workflow/extraction_run.h"

namespace quillmere::acceptance {
namespace {

using quillmere::testing::FakeWindow;
using workflow::FixedPreparePool;
using workflow::RunExtraction;
using workflow::RunOutcome;
using workflow::RunResult;
using workflow::RunSettings;
using quillmere::testing::MemoryRow;
using quillmere::testing::MemoryWorkbookMaker;

// 是, yes and 1 all read as on, and each rule that is on turns on its measure in PageRequest.
// Written back, the text parses to equal rules and formats to the same text again.
TEST(PageRules, KeysReadAsTheFileStatesThemAndWrittenBackTheSame) {
    const RulesReading reading =
        ParseAcceptanceRules("[验收要求]\n最大偏斜 = 1.5\n黑边 = 是\n空白页 = yes\n方向 = 1\n");
    ASSERT_TRUE(reading.rules) << reading.failure.reason.Filled();
    const AcceptanceRules& rules = *reading.rules;
    ASSERT_TRUE(rules.largestSkew);
    EXPECT_DOUBLE_EQ(*rules.largestSkew, 1.5);
    EXPECT_TRUE(rules.blackBorders);
    EXPECT_TRUE(rules.blankPages);
    EXPECT_TRUE(rules.orientation);
    const image::PageMeasureRequest request = rules.PageRequest();
    EXPECT_TRUE(request.skew && request.borders && request.blank && request.orientation);

    const std::string written = FormatAcceptanceRules(rules);
    // The skew keeps the one decimal it was given when written back.
    EXPECT_NE(written.find("最大偏斜 = 1.5\n"), std::string::npos) << written;
    const RulesReading again = ParseAcceptanceRules(written);
    ASSERT_TRUE(again.rules);
    EXPECT_EQ(again.rules->largestSkew, rules.largestSkew);
    EXPECT_EQ(FormatAcceptanceRules(*again.rules), written);
}

TEST(PageRules, OffUnlessSetSoNoPageIsDecoded) {
    // 黑边 = 否 is the same as leaving 黑边 out, and 最低分辨率 asks for no measure, so Any() is false.
    const RulesReading reading = ParseAcceptanceRules("[验收要求]\n最低分辨率 = 300\n黑边 = 否\n");
    ASSERT_TRUE(reading.rules);
    EXPECT_FALSE(reading.rules->PageRequest().Any());
}

TEST(PageRules, BadValuesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[验收要求]\n最大偏斜 = 0\n", "“最大偏斜”的值“0”无效，应为0.1到45之间的角度（度）"},
        {"[验收要求]\n最大偏斜 = 46\n", "“最大偏斜”的值“46”无效，应为0.1到45之间的角度（度）"},
        {"[验收要求]\n最大偏斜 = 1.25\n", "“最大偏斜”的值“1.25”无效，应为0.1到45之间的角度（度）"},
        {"[验收要求]\n最大偏斜 = 一度\n", "“最大偏斜”的值“一度”无效，应为0.1到45之间的角度（度）"},
        {"[验收要求]\n最大偏斜 = -1\n", "“最大偏斜”的值“-1”无效，应为0.1到45之间的角度（度）"},
        {"[验收要求]\n空白页 = 有\n", "“空白页”的值“有”无效，应为是或否"},
    };
    for (const auto& c : cases) {
        const RulesReading reading = ParseAcceptanceRules(c.text);
        EXPECT_FALSE(reading.rules) << c.text;
        EXPECT_EQ(reading.failure.line, 2) << c.text;
        EXPECT_EQ(reading.failure.reason.Filled(), c.reason);
    }
}

// The findings the check makes of one decoded JPEG's page measures, as (item, requirement, actual).
std::vector<std::vector<std::string>> FindingsOf(const char* rulesText, const image::PageInspection& page) {
    const RulesReading reading = ParseAcceptanceRules(rulesText);
    EXPECT_TRUE(reading.rules) << reading.failure.reason.Filled();
    const Text path = TextFromUtf8("/scan/A001-0001.jpg");
    const Text stem = TextFromUtf8("A001-0001");
    const Text format = TextFromUtf8("JPG");
    // The probe is a decoded 2480 by 3508 JPEG at 300 dpi, an A4 page (2480 / 300 × 25.4 = 210 mm
    // wide), with an accepted path. So the findings come from the page rules each test turns on.
    image::ImageProbe probe;
    probe.pathAccepted = true;
    probe.decoded = true;
    probe.format = image::ImageFormat::Jpg;
    probe.width = 2480;
    probe.height = 3508;
    probe.xDpi = probe.yDpi = 300;
    AcceptanceCheck check(*reading.rules, Text("/scan"));
    // The page goes in by pointer, so the inspection must live until Finish; here it is the
    // caller's argument.
    check.AddFile({.path = path, .stem = stem, .format = format, .size = 1000, .probe = probe, .page = &page});
    check.Finish();
    std::vector<std::vector<std::string>> findings;
    // Findings are read only after Finish.
    for (std::size_t i = 0; i < check.FindingCount(); ++i) {
        const Finding finding = check.FindingAt(i);
        findings.push_back({CheckItemName(finding.item), TextToUtf8(finding.requirement), TextToUtf8(finding.actual)});
    }
    return findings;
}

image::PageInspection Measured(image::PageMeasures measures) {
    // Decoded with an empty message: the measures count as read from the pixels.
    return image::PageInspection{image::PagePixelsStatus::Decoded, "", std::move(measures)};
}

TEST(PageRules, EachMeasureBecomesTheFindingAnOfficerReads) {
    using image::EdgeBand;
    using image::PageEdge;
    using image::PageTurn;
    // Measures are given in the order skew, edge bands, blank, turn. Skew is shown as its size to
    // one decimal, so -1.06 is "1.1°". A missing skew, for a page with too little text, is never a
    // finding.
    const char* const every = "[验收要求]\n最大偏斜 = 1\n黑边 = 是\n空白页 = 是\n方向 = 是\n";
    const struct {
        const char* name;
        image::PageMeasures measures;
        // Bands are listed in the order given, named by edge and joined with 、, each in
        // millimetres to one decimal, e.g. 3.24 as 3.2mm.
        std::vector<std::vector<std::string>> findings;
    } cases[] = {
        {"clean", {0.05, {}, false, PageTurn::Upright}, {}},
        {"skewed", {2.26, {}, false, PageTurn::Upright}, {{"偏斜", "偏斜不超过1°", "偏斜2.3°"}}},
        {"skewed the other way", {-1.06, {}, false, std::nullopt}, {{"偏斜", "偏斜不超过1°", "偏斜1.1°"}}},
        // Shown as 1.0°, which does not break a limit of 1°.
        {"at the limit", {1.04, {}, false, std::nullopt}, {}},
        {"too little text to tell", {std::nullopt, {}, false, std::nullopt}, {}},
        {"black borders",
         {0.0, {EdgeBand{PageEdge::Left, 3.24}, EdgeBand{PageEdge::Top, 12.0}}, false, std::nullopt},
         {{"黑边", "无黑边", "左边3.2mm、上边12.0mm"}}},
        {"blank", {std::nullopt, {}, true, std::nullopt}, {{"空白页", "非空白页", "空白页"}}},
        {"upside down", {0.0, {}, false, PageTurn::UpsideDown}, {{"方向", "文字方向端正", "倒置"}}},
        {"turned left", {0.0, {}, false, PageTurn::TurnedLeft}, {{"方向", "文字方向端正", "向左90°"}}},
        {"turned right", {0.0, {}, false, PageTurn::TurnedRight}, {{"方向", "文字方向端正", "向右90°"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindingsOf(every, Measured(c.measures)), c.findings);
    }
    // A rule that is off makes nothing of its measure.
    EXPECT_TRUE(FindingsOf("[验收要求]\n空白页 = 是\n",
                           Measured({3.0, {EdgeBand{PageEdge::Left, 5}}, false, PageTurn::UpsideDown}))
                    .empty());
    // A blank page has no orientation: with 方向 on and 空白页 off it gets neither finding.
    EXPECT_TRUE(
        FindingsOf("[验收要求]\n方向 = 是\n", Measured({std::nullopt, {}, true, PageTurn::UpsideDown})).empty());
    // With both rules on, a blank page gets only the 空白页 finding, and its turn is ignored.
    EXPECT_EQ(
        FindingsOf("[验收要求]\n方向 = 是\n空白页 = 是\n", Measured({std::nullopt, {}, true, PageTurn::TurnedLeft})),
        (std::vector<std::vector<std::string>>{{"空白页", "非空白页", "空白页"}}));
    // The requirement names the limit the rules set, and 2.6 is past 2.5 after rounding.
    EXPECT_EQ(FindingsOf("[验收要求]\n最大偏斜 = 2.5\n", Measured({2.6, {}, false, std::nullopt})),
              (std::vector<std::vector<std::string>>{{"偏斜", "偏斜不超过2.5°", "偏斜2.6°"}}));
}

TEST(PageRules, APageWhosePictureCannotBeReadIsUnrecognised) {
    // Damaged gives 无法识别 with the decoder's message after 图像数据损坏：, even when only the 空白页 rule is
    // on.
    const image::PageInspection damaged{image::PagePixelsStatus::Damaged, "Premature end of JPEG file", {}};
    EXPECT_EQ(FindingsOf("[验收要求]\n空白页 = 是\n", damaged),
              (std::vector<std::vector<std::string>>{
                  {"无法识别", "能识别为图像", "图像数据损坏：Premature end of JPEG file"}}));
    // A format the measures do not decode is not a fault of the page.
    const image::PageInspection other{image::PagePixelsStatus::NotMeasurable, "此格式不做页面检查", {}};
    EXPECT_TRUE(FindingsOf("[验收要求]\n空白页 = 是\n", other).empty());
}

// ---- whole runs in memory ----

std::vector<unsigned char> Page(int value, int darkLeftColumns) {
    // A grey 1240 by 1754 JPEG at 150 dpi, again A4. value and darkLeftColumns are passed to
    // MakeJpeg as they stand. 235 with no band makes a page the check finds blank.
    const std::string bytes = quillmere::testing::MakeJpeg({.width = 1240,
                                                            .height = 1754,
                                                            .components = 1,
                                                            .density = 150,
                                                            .value = value,
                                                            .darkLeftColumns = darkLeftColumns});
    return {bytes.begin(), bytes.end()};
}

// Holds what one run needs after RunExtraction returns: the result, the in-memory workbook the
// report goes to, and the window the run reads its folder from.
struct CheckedRun {
    RunResult result;
    MemoryWorkbookMaker maker;
    FakeWindow window;

    std::vector<MemoryRow> Findings() const {
        // Findings are the 检验结果 sheet's rows without its first row; a run that wrote no such sheet
        // has none.
        for (const auto& [name, sheet] : maker.namedSheets) {
            if (name == "检验结果") return std::vector<MemoryRow>(sheet.begin() + 1, sheet.end());
        }
        return {};
    }
};

// jobs sets the size of the fixed prepare pool. The tests pass 0 and 2, so the UI thread and the
// workers are both run.
void RunWithRules(MemoryFileSystem& fs, const std::string& rulesText, CheckedRun& run, int jobs) {
    const RulesReading rules = ParseAcceptanceRules(rulesText);
    ASSERT_TRUE(rules.rules) << rules.failure.reason.Filled();
    // The run reads its folder from the window; /scan is the folder the files are added under.
    run.window.SetFolderUtf8("/scan");
    RunSettings settings;
    settings.pool = FixedPreparePool(jobs);
    settings.acceptance = *rules.rules;
    run.result = RunExtraction(run.window, fs, run.maker, settings);
}

// A blank sheet, a page with a black band along its left edge, and a page
// cut short: each found on the workers and reported under its file.
TEST(PageRules, ARunReportsEachPageFaultUnderItsFile) {
    // Each pool size repeats the whole run on a fresh file system and a fresh run.
    for (const int jobs : {0, 2}) {
        SCOPED_TRACE(jobs);
        MemoryFileSystem fs;
        const std::vector<unsigned char> bordered = Page(235, 30);
        fs.AddFileWithBytes("/scan/A001/A001-0001.jpg", Page(235, 0));
        fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", bordered);
        // Half of the bordered page: its header survives but its picture data is cut short.
        fs.AddFileWithBytes("/scan/A001/A001-0003.jpg",
                            std::vector<unsigned char>(bordered.begin(), bordered.begin() + bordered.size() / 2));
        CheckedRun run;
        RunWithRules(fs, "[验收要求]\n黑边 = 是\n空白页 = 是\n", run, jobs);
        ASSERT_EQ(run.result.outcome, RunOutcome::Completed);
        const std::vector<MemoryRow> findings = run.Findings();
        // Four rows: page 1 blank, page 2 with both a border and a blank finding, and page 3 only
        // unrecognised, in the files' order. Each row holds folder, file name, path under the
        // root, item, requirement and actual.
        ASSERT_EQ(findings.size(), 4u);
        EXPECT_EQ(findings[0],
                  (MemoryRow{"A001", "A001-0001.jpg", "A001/A001-0001.jpg", "空白页", "非空白页", "空白页"}));
        // 30 columns at 150 dpi: 5.1 mm; the band touches the edge, so the paper is blank too.
        EXPECT_EQ(findings[1],
                  (MemoryRow{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "黑边", "无黑边", "左边5.1mm"}));
        EXPECT_EQ(findings[2][3], "空白页");
        EXPECT_EQ(findings[3][1], "A001-0003.jpg");
        EXPECT_EQ(findings[3][3], "无法识别");
        EXPECT_EQ(findings[3][5].rfind("图像数据损坏：", 0), 0u) << findings[3][5];
        // The result's count matches the rows written to the sheet.
        EXPECT_EQ(run.result.findings, 4);
    }
}

// Without a page rule the run reads headers only: a page cut short in its
// picture data passes as today.
TEST(PageRules, WithoutThemTheRunReadsHeadersOnly) {
    MemoryFileSystem fs;
    const std::vector<unsigned char> page = Page(235, 0);
    fs.AddFileWithBytes("/scan/A001/A001-0001.jpg",
                        std::vector<unsigned char>(page.begin(), page.begin() + page.size() / 2));
    CheckedRun run;
    // Header rules only, with 最低分辨率 at the 150 dpi the page carries, so the cut-short page raises
    // nothing.
    RunWithRules(fs, "[验收要求]\n最低分辨率 = 150\n检查文件 = 是\n", run, 2);
    ASSERT_EQ(run.result.outcome, RunOutcome::Completed);
    EXPECT_TRUE(run.Findings().empty());
}

// With every page rule off nothing is decoded: the run reads the pages'
// headers and no more, with or without other rules, on the UI thread or
// on workers; one page rule on and every page is read whole.
TEST(PageRules, WithEveryOneOffNoPageIsDecoded) {
    MemoryFileSystem fs;
    std::int64_t total = 0;
    for (int i = 1; i <= 3; ++i) {
        // Pages of value 160, 200 and 240 with bands 5, 10 and 15 columns wide. total sums their
        // sizes to compare the bytes read against.
        const std::vector<unsigned char> page = Page(120 + 40 * i, 5 * i);
        total += static_cast<std::int64_t>(page.size());
        fs.AddFileWithBytes("/scan/A001/A001-000" + std::to_string(i) + ".jpg", page);
    }
    const struct {
        const char* name;
        const char* rules;  // nullptr: no check at all
        bool decoded;
    } cases[] = {
        {"no check", nullptr, false},
        {"header rules", "[验收要求]\n最低分辨率 = 150\n检查文件 = 是\n格式一致 = 是\n页号 = 是\n", false},
        {"page rules written off", "[验收要求]\n黑边 = 否\n空白页 = 否\n方向 = 否\n", false},
        {"one page rule on", "[验收要求]\n黑边 = 是\n", true},
    };
    for (const auto& c : cases) {
        for (const int jobs : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            // A counting view over the same files, made for each case so that every count starts
            // from zero.
            const quillmere::testing::CountingFileSystem counting(fs);
            FakeWindow window;
            window.SetFolderUtf8("/scan");
            MemoryWorkbookMaker maker;
            RunSettings settings;
            settings.pool = FixedPreparePool(jobs);
            if (c.rules != nullptr) {
                const RulesReading rules = ParseAcceptanceRules(c.rules);
                ASSERT_TRUE(rules.rules) << rules.failure.reason.Filled();
                settings.acceptance = *rules.rules;
            }
            const RunResult result = RunExtraction(window, counting, maker, settings);
            ASSERT_EQ(result.outcome, RunOutcome::Completed);
            // Every case writes all three files, with or without a check.
            EXPECT_EQ(result.filesWritten, 3);
            if (c.decoded) {
                // Decoding reads each page whole, so at least the total; reading headers only
                // stays below a quarter of it.
                EXPECT_GE(counting.bytesRead(), total);
            } else {
                EXPECT_GT(counting.bytesRead(), 0);
                EXPECT_LT(counting.bytesRead() * 4, total) << counting.bytesRead() << " of " << total;
            }
        }
    }
}

}  // namespace
}  // namespace quillmere::acceptance
