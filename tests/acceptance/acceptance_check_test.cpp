// The acceptance check over whole runs in memory: a clean tree passes every
// rule, and each rule finds exactly the fault planted for it. The page
// sequence rule is also checked on its own over made-up rows.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../support/fake_window.h"
#include "../support/jpeg_fixture.h"
#include "../support/memory_workbook.h"
#include "acceptance/acceptance_check.h"
#include "acceptance/acceptance_report.h"
#include "runtime/memory_file_system.h"
#include "runtime/text_encoding.h"
#include "tests/support/fixture_writers.h"
#include "workflow/extraction_run.h"

namespace quillmere::acceptance {
namespace {

namespace fixtures = quillmere::image::fixtures;
using quillmere::testing::FakeWindow;
using workflow::FixedPreparePool;
using workflow::RunExtraction;
using workflow::RunOutcome;
using workflow::RunResult;
using workflow::RunSettings;
using quillmere::testing::MemoryRow;
using quillmere::testing::MemorySheet;
using quillmere::testing::MemoryWorkbookMaker;

// Copies a string's bytes into the byte vector the in-memory file system is given.
std::vector<unsigned char> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A colour scan at 300 dpi, quality 75; width makes each page's bytes its own.
std::vector<unsigned char> Scan(int width, int density = 300, int components = 3, int quality = 75) {
    // Pages are 8 pixels high. A density unit of 1 is dots per inch in JFIF, and components picks
    // colour (3) or grey (1); the planted faults vary these and the quality.
    return BytesOf(quillmere::testing::MakeJpeg({.width = width,
                                                 .height = 8,
                                                 .components = components,
                                                 .densityUnit = 1,
                                                 .density = density,
                                                 .quality = quality}));
}

// Three pages of A001, catalogued.
void CleanTree(MemoryFileSystem& fs) {
    // Widths 8, 9 and 10 keep the three pages' bytes apart, so the duplicate-page rule finds
    // nothing until a fault repeats a width.
    fs.AddFileWithBytes("/scan/A001/A001-0001.jpg", Scan(8));
    fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", Scan(9));
    fs.AddFileWithBytes("/scan/A001/A001-0003.jpg", Scan(10));
    // The catalogue goes in /rules, where RunChecked writes the rules file, and lists A001 with
    // the 3 pages the tree holds.
    fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数\nA001,3\n"));
}

// Every rule in one section, each at a level the clean tree meets: 300 dpi colour JPEGs at quality
// 75, numbered 0001 to 0003, with no repeats.
const char* const kEveryRule =
    "[验收要求]\n最低分辨率 = 300\n色彩模式 = 真彩色\n格式 = JPG\n最低JPEG质量 = 75\n检查文件 = 是\n"
    "格式一致 = 是\n页号 = 是\n重复页面 = 是\n目录 = 目录.csv\n摘要 = 是\n";

// Holds what one run produced: its outcome, the workbook built in memory, and the messages shown
// on the fake window.
struct Checked {
    RunResult result;
    MemoryWorkbookMaker maker;
    FakeWindow window;

    // Finds a named sheet; nullptr when the run did not write one by that name.
    const MemorySheet* Sheet(const std::string& name) const {
        for (const auto& [sheetName, sheet] : maker.namedSheets) {
            if (sheetName == name) return &sheet;
        }
        return nullptr;
    }
    // The findings' rows, header left out.
    std::vector<MemoryRow> Findings() const {
        const MemorySheet* sheet = Sheet("检验结果");
        // Empty when the findings sheet is absent, so a run without a report compares like one
        // without findings.
        return sheet ? std::vector<MemoryRow>(sheet->begin() + 1, sheet->end()) : std::vector<MemoryRow>{};
    }
};

void RunChecked(MemoryFileSystem& fs, const std::string& rulesText, Checked& checked, int jobs = 0) {
    // Writes the rules into the file system and loads them as a run would; a load failure stops
    // the helper and reports the failing line and reason.
    fs.AddFileWithBytes("/rules/验收.ini", BytesOf(rulesText));
    const RulesReading rules = LoadAcceptanceRules(fs, "/rules/验收.ini");
    ASSERT_TRUE(rules.rules) << rules.failure.line << rules.failure.reason.Filled();
    checked.window.SetFolderUtf8("/scan");
    RunSettings settings;
    // jobs is handed to FixedPreparePool; the clean-tree test expects the same results at 0 and 2.
    settings.pool = FixedPreparePool(jobs);
    settings.acceptance = *rules.rules;
    checked.result = RunExtraction(checked.window, fs, checked.maker, settings);
}

TEST(AcceptanceCheck, ACleanTreePassesEveryRule) {
    // The run is repeated at two pool sizes, and findings and sheets must not differ between them.
    for (const int jobs : {0, 2}) {
        SCOPED_TRACE(jobs);
        MemoryFileSystem fs;
        CleanTree(fs);
        Checked checked;
        RunChecked(fs, kEveryRule, checked, jobs);
        // Asserted so the sheet checks below never run against a failed run.
        ASSERT_EQ(checked.result.outcome, RunOutcome::Completed);
        EXPECT_EQ(checked.result.findings, 0);
        EXPECT_TRUE(checked.Findings().empty());
        // The rows' own sheet is untouched: three file rows, fourteen columns.
        ASSERT_EQ(checked.maker.FileRows().size(), 3u);
        EXPECT_EQ(checked.maker.sheets.front().front().size(), 14u);

        std::vector<std::string> names;
        for (const auto& [name, sheet] : checked.maker.namedSheets) names.push_back(name);
        // The report adds exactly these three sheets, in this order.
        EXPECT_EQ(names, (std::vector<std::string>{"检验结果", "检验汇总", "文件摘要"}));
        EXPECT_EQ(checked.Sheet("检验结果")->front(),
                  (MemoryRow{"档号", "计算机文件名", "相对路径", "检验项", "要求", "实际"}));

        const MemorySheet& summary = *checked.Sheet("检验汇总");
        EXPECT_EQ(summary.front(), (MemoryRow{"检验项", "要求", "问题数"}));
        // Row 1 is the resolution item, its requirement text built from the rule's 300.
        EXPECT_EQ(summary[1], (MemoryRow{"分辨率", "不低于300DPI", "0"}));
        // The last three rows are the totals: files checked, findings, and the verdict.
        EXPECT_EQ(summary[summary.size() - 3], (MemoryRow{"检验文件数", "", "3"}));
        EXPECT_EQ(summary[summary.size() - 2], (MemoryRow{"问题总数", "", "0"}));
        EXPECT_EQ(summary.back(), (MemoryRow{"结论", "", "合格"}));
        EXPECT_EQ(summary.size(), 1u + 20u + 3u);  // every item listed once, with the totals

        const MemorySheet& digests = *checked.Sheet("文件摘要");
        // A header row and one row per file.
        ASSERT_EQ(digests.size(), 4u);
        EXPECT_EQ(digests[1][0], "A001");
        EXPECT_EQ(digests[1][2], "A001/A001-0001.jpg");
        // Column 3 holds the file size in decimal; columns 4 and 5 hold two digests as 64 hex
        // characters each.
        EXPECT_EQ(digests[1][3], std::to_string(fs.Status("/scan/A001/A001-0001.jpg").size));
        EXPECT_EQ(digests[1][4].size(), 64u);
        EXPECT_EQ(digests[1][5].size(), 64u);

        // The digests also go out as one companion file with the .sha256 suffix.
        ASSERT_EQ(checked.maker.companionFiles.size(), 1u);
        EXPECT_EQ(checked.maker.companionFiles[0].first, ".sha256");
        // Each line follows sha256sum's layout: column 5's digest, two spaces, the path relative
        // to the scanned folder, in file order.
        EXPECT_EQ(checked.maker.companionFiles[0].second, digests[1][5] + "  A001/A001-0001.jpg\n" + digests[2][5] +
                                                              "  A001/A001-0002.jpg\n" + digests[3][5] +
                                                              "  A001/A001-0003.jpg\n");

        // One message for the whole run: the extraction count, the acceptance verdict, and the
        // workbook's path.
        ASSERT_EQ(checked.window.messages.size(), 1u);
        EXPECT_EQ(checked.window.messages[0].text,
                  "提取元数据完成，本次共提取3个文件的元数据信息。\n验收检查：全部合格。\n" + checked.maker.path);
    }
}

// One-page TIFFs and PNGs in the colour modes the rules tell apart.
std::vector<unsigned char> GreyTiff(std::uint16_t compression = COMPRESSION_NONE) {
    // An 8-bit grey page, uncompressed unless a compression is given.
    return fixtures::WriteTiff({{.bitsPerSample = 8, .compression = compression}});
}
std::vector<unsigned char> PaletteTiff() {
    return fixtures::WriteTiff({{.bitsPerSample = 8, .photometric = PHOTOMETRIC_PALETTE}});
}
// A 1-bit min-is-white page, the bitonal case the compression rule judges.
std::vector<unsigned char> BitonalTiff(std::uint16_t compression) {
    return fixtures::WriteTiff(
        {{.bitsPerSample = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = compression}});
}
// PNG counterparts: 8-bit grey, palette, and 1-bit grey for bitonal.
std::vector<unsigned char> GreyPng() { return fixtures::WritePng({.colorType = PNG_COLOR_TYPE_GRAY}); }
std::vector<unsigned char> PalettePng() { return fixtures::WritePng({.colorType = PNG_COLOR_TYPE_PALETTE}); }
std::vector<unsigned char> BitonalPng() {
    return fixtures::WritePng({.bitDepth = 1, .colorType = PNG_COLOR_TYPE_GRAY});
}

// One rule's test: name labels the trace, plant alters the clean tree, and findings lists the rows
// expected in 检验结果, in order.
struct PlantedFault {
    const char* name;
    const char* rules;  // the rule under test alone
    std::function<void(MemoryFileSystem&)> plant;
    std::vector<MemoryRow> findings;  // exact; an 实际 ending in "…" is matched as a prefix
};

// Each fault starts from CleanTree; several plants write to a path CleanTree already filled,
// giving that page faulty bytes.
std::vector<PlantedFault> PlantedFaults() {
    return {
        {"分辨率",
         "最低分辨率 = 300",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", Scan(9, 200)); },
         {{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "分辨率", "不低于300DPI", "200DPI"}}},
        {"色彩模式",
         "色彩模式 = 真彩色",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", Scan(9, 300, 1)); },
         {{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "色彩模式", "真彩色", "灰度"}}},
        {"格式",
         "格式 = JPG, JPEG",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0004.png", fixtures::WritePng({})); },
         {{"A001", "A001-0004.png", "A001/A001-0004.png", "格式", "JPG、JPEG", "PNG"}}},
        {"扩展名与内容",
         "检查文件 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", fixtures::WritePng({})); },
         {{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "扩展名与内容", "内容与扩展名相符",
           "扩展名为JPG，内容为PNG图像"}}},
        {"JPEG质量",
         "最低JPEG质量 = 75",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0002.jpg", Scan(9, 300, 3, 50)); },
         {{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "JPEG质量", "不低于75%", "50%"}}},
        {"空文件",
         "检查文件 = 是",
         [](MemoryFileSystem& fs) { fs.AddFile("/scan/A001/A001-0004.jpg", 0); },
         {{"A001", "A001-0004.jpg", "A001/A001-0004.jpg", "空文件", "文件不为空", "0字节"}}},
        {"无法识别",
         "检查文件 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0004.tif", BytesOf("II*\0 broken")); },
         {{"A001", "A001-0004.tif", "A001/A001-0004.tif", "无法识别", "能识别为图像", "无法解码：…"}}},
        {"非图像文件",
         "检查文件 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/Thumbs.db", BytesOf("cache")); },
         {{"Thumbs", "Thumbs.db", "A001/Thumbs.db", "非图像文件", "只含图像文件", "DB文件"}}},
        {"格式一致",
         "格式一致 = 是",
         [](MemoryFileSystem& fs) {
             // A default TiffPage: a readable TIFF among JPEGs, flagged only for differing from
             // the batch's main format.
             fixtures::TiffPage page;
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", fixtures::WriteTiff({page}));
         },
         {{"A001", "A001-0004.tif", "A001/A001-0004.tif", "格式一致", "与本批主要格式JPG一致", "TIF"}}},
        {"命名",
         "页号 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-封面.jpg", Scan(11)); },
         {{"A001-封面", "A001-封面.jpg", "A001/A001-封面.jpg", "命名", "档号加页号（页号为数字，从1起）",
           "文件名不以页号结尾"}}},
        {"缺页",
         "页号 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0005.jpg", Scan(11)); },
         {{"A001", "", "A001/", "缺页", "页号0001至0005连续", "缺第0004页"}}},
        {"页号重复",
         "页号 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/补扫/A001-0002.jpg", Scan(12)); },
         {{"A001", "A001-0002.jpg", "A001/补扫/A001-0002.jpg", "页号重复", "页号只出现一次",
           "页号0002与A001/A001-0002.jpg相同"}}},
        {"页号位数",
         "页号 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-004.jpg", Scan(12)); },
         {{"A001", "A001-004.jpg", "A001/A001-004.jpg", "页号位数", "页号4位", "3位（004）"}}},
        {"重复页面（同一档号）",
         "重复页面 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A001/A001-0003.jpg", Scan(8)); },
         {{"A001", "A001-0003.jpg", "A001/A001-0003.jpg", "重复页面", "同一档号内无重复页面",
           "与A001/A001-0001.jpg内容相同"}}},
        // The scan takes the later folder first, so A002's copy is the one the other is compared with.
        {"重复页面（不同档号）",
         "重复页面 = 是",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A002/A002-0001.jpg", Scan(9)); },
         {{"A001", "A001-0002.jpg", "A001/A001-0002.jpg", "重复页面", "不同档号间无重复页面",
           "与A002/A002-0001.jpg内容相同（档号A002）"}}},
        {"目录页数",
         "目录 = 目录.csv",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数\nA001,4\n")); },
         {{"A001", "", "A001/", "目录页数", "页数4（目录第2行）", "3个图像文件"}}},
        {"目录无图像",
         "目录 = 目录.csv",
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数\nA001,3\nA002,5\n")); },
         {{"A002", "", "", "目录无图像", "页数5（目录第3行）", "没有图像文件"}}},
        {"图像无目录",
         "目录 = 目录.csv",
         // Named by page number alone: the folder gives the archive number.
         [](MemoryFileSystem& fs) { fs.AddFileWithBytes("/scan/A002/0001.jpg", Scan(20)); },
         {{"A002", "", "A002/", "图像无目录", "档号列在目录中", "1个图像文件，目录中没有此档号"}}},
        {"目录数据",
         "目录 = 目录.csv",
         [](MemoryFileSystem& fs) {
             // The byte after "caf" does not read in the catalogue's encoding; the finding names
             // row 2's 备注 column and quotes the cell with that byte replaced.
             fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数,备注\nA001,3,caf\xE9\n"));
         },
         {{"A001", "", "", "目录数据", "能按文件的编码读出（目录第2行“备注”列）",
           "含有无法识别的字节：“caf\xEF\xBF\xBD”"}}},
        {"目录数据（页数）",
         "目录 = 目录.csv",
         [](MemoryFileSystem& fs) {
             fs.AddFileWithBytes("/rules/目录.csv", BytesOf("某某档案移交目录\n档　号,页 数\nA001,三\n"));
         },
         {{"A001", "", "", "目录数据", "页数为整数，可带“页”或“张”（目录第3行）", "“三”"}}},
        // A grey page is 灰度, told from a palette of as many colours.
        {"色彩模式（灰度）",
         "色彩模式 = 彩色, 灰度",
         [](MemoryFileSystem& fs) {
             // Grey PNG, TIFF and JPEG all meet 灰度; only the palette PNG, reported as 256色, breaks
             // the rule.
             fs.AddFileWithBytes("/scan/A001/A001-0004.png", GreyPng());
             fs.AddFileWithBytes("/scan/A001/A001-0005.tif", GreyTiff());
             fs.AddFileWithBytes("/scan/A001/A001-0006.jpg", Scan(11, 300, 1));
             fs.AddFileWithBytes("/scan/A001/A001-0007.png", PalettePng());
         },
         {{"A001", "A001-0007.png", "A001/A001-0007.png", "色彩模式", "彩色、灰度", "256色"}}},
        // Rules written against the sheet's column: its 256色 takes grey pages too.
        {"色彩模式（256色含灰度）",
         "色彩模式 = 256色, 真彩色",
         [](MemoryFileSystem& fs) {
             // The palette TIFF and the grey TIFF both pass under 256色; only the bitonal G4 page,
             // 黑白, is flagged.
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", PaletteTiff());
             fs.AddFileWithBytes("/scan/A001/A001-0005.tif", BitonalTiff(COMPRESSION_CCITTFAX4));
             fs.AddFileWithBytes("/scan/A001/A001-0006.tif", GreyTiff());
         },
         {{"A001", "A001-0005.tif", "A001/A001-0005.tif", "色彩模式", "256色、真彩色", "黑白"}}},
        {"格式与色彩（黑白）",
         "格式与色彩 = 黑白:TIF, 灰度:JPG, 彩色:JPG",
         [](MemoryFileSystem& fs) {
             // The bitonal TIFF meets 黑白:TIF; the bitonal PNG does not.
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", BitonalTiff(COMPRESSION_CCITTFAX4));
             fs.AddFileWithBytes("/scan/A001/A001-0005.png", BitonalPng());
         },
         {{"A001", "A001-0005.png", "A001/A001-0005.png", "格式与色彩", "黑白图像为TIF", "黑白图像为PNG"}}},
        // TIFF and JPEG are named by either extension; a mode the rule does not list takes any format.
        {"格式与色彩（灰度）",
         "格式与色彩 = 黑白:TIFF, 灰度:JPG, 彩色:JPG",
         [](MemoryFileSystem& fs) {
             // The grey .jpeg page meets 灰度:JPG and the bitonal .tif meets 黑白:TIFF; only the grey
             // TIFF breaks a listed pairing.
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", BitonalTiff(COMPRESSION_CCITTFAX4));
             fs.AddFileWithBytes("/scan/A001/A001-0005.jpeg", Scan(11, 300, 1));
             fs.AddFileWithBytes("/scan/A001/A001-0006.png", PalettePng());
             fs.AddFileWithBytes("/scan/A001/A001-0007.tif", GreyTiff());
         },
         {{"A001", "A001-0007.tif", "A001/A001-0007.tif", "格式与色彩", "灰度图像为JPG", "灰度图像为TIF"}}},
        {"压缩方式（LZW）",
         "黑白压缩 = G4",
         [](MemoryFileSystem& fs) {
             // The grey LZW TIFF is not judged, since the rule covers bitonal TIFFs; the bitonal
             // LZW one is flagged.
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", BitonalTiff(COMPRESSION_CCITTFAX4));
             fs.AddFileWithBytes("/scan/A001/A001-0005.tif", GreyTiff(COMPRESSION_LZW));
             fs.AddFileWithBytes("/scan/A001/A001-0006.tif", BitonalTiff(COMPRESSION_LZW));
         },
         {{"A001", "A001-0006.tif", "A001/A001-0006.tif", "压缩方式", "黑白TIFF为G4压缩", "LZW压缩"}}},
        {"压缩方式（无压缩）",
         "黑白压缩 = G4, G3",
         [](MemoryFileSystem& fs) {
             // G3 is listed, so that page passes; the uncompressed bitonal page is flagged as 无压缩.
             fs.AddFileWithBytes("/scan/A001/A001-0004.tif", BitonalTiff(COMPRESSION_CCITTFAX3));
             fs.AddFileWithBytes("/scan/A001/A001-0005.tif", BitonalTiff(COMPRESSION_NONE));
         },
         {{"A001", "A001-0005.tif", "A001/A001-0005.tif", "压缩方式", "黑白TIFF为G4或G3压缩", "无压缩"}}},
        // Pages 0002 to 0004 without a gap: the numbering starts late, nothing says a page is missing.
        {"页号起始",
         "页号 = 是",
         [](MemoryFileSystem& fs) {
             // Pages 0002 to 0004 under a new archive number B002, widths 22 to 24 so none repeats
             // another page.
             for (const int page : {2, 3, 4}) {
                 fs.AddFileWithBytes("/scan/B002/B002-000" + std::to_string(page) + ".jpg", Scan(20 + page));
             }
         },
         {{"B002", "", "B002/", "页号起始", "从0001起", "从0002起"}}},
        {"页号起始（目录页数相符）",
         "页号 = 是\n目录 = 目录.csv",
         [](MemoryFileSystem& fs) {
             // B002's catalogued count of 3 matches its images, so the late start is still
             // reported as 页号起始 and not as a missing page.
             fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数\nA001,3\nB002,3\n"));
             for (const int page : {2, 3, 4}) {
                 fs.AddFileWithBytes("/scan/B002/B002-000" + std::to_string(page) + ".jpg", Scan(20 + page));
             }
         },
         {{"B002", "", "B002/", "页号起始", "从0001起", "从0002起"}}},
        // The catalogue counts four pages: the first is missing, not merely numbered late.
        {"页号起始（目录说缺页）",
         "页号 = 是\n目录 = 目录.csv",
         [](MemoryFileSystem& fs) {
             fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,页数\nA001,3\nB002,4\n"));
             // Both the missing first page and the count mismatch are expected, 缺页 first.
             for (const int page : {2, 3, 4}) {
                 fs.AddFileWithBytes("/scan/B002/B002-000" + std::to_string(page) + ".jpg", Scan(20 + page));
             }
         },
         {{"B002", "", "B002/", "缺页", "页号0001至0004连续", "缺第0001页"},
          {"B002", "", "B002/", "目录页数", "页数4（目录第3行）", "3个图像文件"}}},
        {"摘要",
         "摘要 = 是",
         [](MemoryFileSystem& fs) { fs.AddSpecialFile("/scan/A001/pipe"); },
         {{"A001", "pipe", "A001/pipe", "摘要", "能完整读取并计算摘要", "不是普通文件"}}},
    };
}

// Compares one cell. An expected text ending in "…" matches any actual text that starts with what
// precedes it, so "无法解码：…" accepts any decoder message after the colon. kAnyRest.size() is its
// length in bytes, so the prefix is cut at the right byte.
bool CellMatches(const std::string& actual, const std::string& expected) {
    constexpr std::string_view kAnyRest = "…";
    if (std::string_view(expected).ends_with(kAnyRest)) {
        return actual.starts_with(expected.substr(0, expected.size() - kAnyRest.size()));
    }
    return actual == expected;
}

// Each fault runs on a fresh tree with only its own rule enabled, so every row found must come
// from that rule.
TEST(AcceptanceCheck, EachRuleFindsExactlyItsPlantedFault) {
    for (const PlantedFault& fault : PlantedFaults()) {
        SCOPED_TRACE(fault.name);
        MemoryFileSystem fs;
        CleanTree(fs);
        fault.plant(fs);
        Checked checked;
        // The rule line is wrapped in the same section header kEveryRule uses.
        RunChecked(fs, std::string("[验收要求]\n") + fault.rules + "\n", checked);
        ASSERT_EQ(checked.result.outcome, RunOutcome::Completed);
        const std::vector<MemoryRow> findings = checked.Findings();
        // Asserted on count so the cell loop never indexes past either list.
        ASSERT_EQ(findings.size(), fault.findings.size());
        for (std::size_t i = 0; i < findings.size(); ++i) {
            ASSERT_EQ(findings[i].size(), 6u);
            for (std::size_t column = 0; column < 6; ++column) {
                EXPECT_TRUE(CellMatches(findings[i][column], fault.findings[i][column]))
                    << "column " << column << ": " << findings[i][column] << " vs " << fault.findings[i][column];
            }
        }
        // The run's count of findings must equal the rows written.
        EXPECT_EQ(checked.result.findings, static_cast<std::int64_t>(fault.findings.size()));
        ASSERT_EQ(checked.window.messages.size(), 1u);
        // The message gives the count and points to the findings sheet; find is used because the
        // message also holds the extraction line and the path.
        EXPECT_NE(checked.window.messages[0].text.find("验收检查：发现" + std::to_string(fault.findings.size()) +
                                                       "个问题，见工作表“检验结果”。\n"),
                  std::string::npos)
            << checked.window.messages[0].text;
        const MemorySheet& summary = *checked.Sheet("检验汇总");
        // Any finding turns the verdict to 不合格.
        EXPECT_EQ(summary.back(), (MemoryRow{"结论", "", "不合格"}));
    }
}

TEST(AcceptanceCheck, WithoutRulesTheRunWritesNoReport) {
    MemoryFileSystem fs;
    CleanTree(fs);
    FakeWindow window;
    window.SetFolderUtf8("/scan");
    MemoryWorkbookMaker maker;
    // Default RunSettings carry no acceptance rules, so the run writes no report sheets and no
    // companion file, and the message has no acceptance line.
    const RunResult result = RunExtraction(window, fs, maker, RunSettings{});
    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_FALSE(result.findings);
    EXPECT_TRUE(maker.namedSheets.empty());
    EXPECT_TRUE(maker.companionFiles.empty());
    EXPECT_EQ(window.messages.at(0).text, "提取元数据完成，本次共提取3个文件的元数据信息。\n" + maker.path);
}

TEST(AcceptanceCheck, AReportThatCannotBeWrittenSavesNothing) {
    MemoryFileSystem fs;
    CleanTree(fs);
    Checked checked;
    // Starting a report sheet fails as if the disk were full; the whole workbook must then be
    // discarded, not committed.
    checked.maker.startSheetFailure = sheet::WorkbookFailure{checked.maker.path, quillmere::Message("磁盘空间不足")};
    RunChecked(fs, "[验收要求]\n页号 = 是\n", checked);
    EXPECT_EQ(checked.result.outcome, RunOutcome::SaveFailed);
    EXPECT_FALSE(checked.maker.committed);
    EXPECT_TRUE(checked.maker.discarded);
    ASSERT_EQ(checked.window.messages.size(), 1u);
    // The message names the workbook path and gives the failure's text in parentheses.
    EXPECT_EQ(checked.window.messages[0].text, "工作簿保存失败：" + checked.maker.path + "（磁盘空间不足）");
}

// ---- the page sequence over made-up rows ----

// A decoded colour JPEG at 300 dpi, quality 75, as the probe describes it.
image::ImageProbe DecodedJpeg() {
    // Decoded, JPG, 300 dpi on both axes and quality 75: levels that meet the thresholds the
    // whole-run tests use.
    image::ImageProbe probe;
    probe.decoded = true;
    probe.format = image::ImageFormat::Jpg;
    probe.xDpi = probe.yDpi = 300;
    probe.colorCount = 0;
    probe.jpegQuality = 75;
    return probe;
}

// The stem and the extension of a path's file name, as written.
struct NameParts {
    Text stem;
    Text format;
};

// Splits at the last '/' and the last dot: "/scan/a/A-01.jpg" gives stem "A-01" and format "jpg".
// A name without a dot comes back whole in both parts.
NameParts NamePartsOf(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return {TextFromUtf8(name.substr(0, dot)), TextFromUtf8(name.substr(dot + 1))};
}

// Paths held as a run's file list holds them: the check keeps them by reference.
std::deque<Text> PathTexts(const std::vector<std::string>& paths) {
    // A deque keeps references to its elements valid while more are pushed at the end.
    std::deque<Text> texts;
    for (const std::string& path : paths) texts.push_back(TextFromUtf8(path));
    return texts;
}

// The check over made-up rows of decoded JPEGs: every finding as its six
// texts, and how many files it kept.
struct CheckedRows {
    std::vector<std::vector<std::string>> findings;
    std::size_t filesKept = 0;
};

CheckedRows CheckRows(const AcceptanceRules& rules, const std::vector<std::string>& paths) {
    const std::deque<Text> pathTexts = PathTexts(paths);
    // With the root at /scan, each relative path is what follows "/scan/", e.g. "x/B-1.png".
    AcceptanceCheck check(rules, Text("/scan"));
    const image::ImageProbe probe = DecodedJpeg();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const NameParts name = NamePartsOf(paths[i]);
        // Every row has size 1000 and the same decoded JPEG probe, so only rules on names, formats
        // and page order can find anything.
        check.AddFile({.path = pathTexts[i], .stem = name.stem, .format = name.format, .size = 1000, .probe = probe});
    }
    check.Finish();
    // Every added row counts as checked, whether it is kept or not.
    EXPECT_EQ(check.FilesChecked(), static_cast<std::int64_t>(paths.size()));
    CheckedRows checked;
    // Each finding becomes the six texts the findings sheet shows, its item given by name.
    for (std::size_t i = 0; i < check.FindingCount(); ++i) {
        const Finding finding = check.FindingAt(i);
        checked.findings.push_back({TextToUtf8(finding.archiveNumber), TextToUtf8(finding.fileName),
                                    TextToUtf8(finding.relativePath), CheckItemName(finding.item),
                                    TextToUtf8(finding.requirement), TextToUtf8(finding.actual)});
    }
    // How many rows the check still holds after Finish.
    checked.filesKept = check.Files().size();
    return checked;
}

// The page sequence's findings without the file name column.
std::vector<std::vector<std::string>> SequenceFindings(const std::vector<std::string>& paths, int firstPage = 1) {
    // Only the page-sequence rule is on, starting at firstPage.
    AcceptanceRules rules;
    rules.pageSequence = true;
    rules.firstPage = firstPage;
    std::vector<std::vector<std::string>> findings = CheckRows(rules, paths).findings;
    // Drops column 1, leaving archive number, relative path, item, requirement and actual.
    for (std::vector<std::string>& finding : findings) finding.erase(finding.begin() + 1);
    return findings;
}

TEST(PageSequence, GapsRepeatsAndWidthsPerArchiveNumber) {
    // Each case gives the paths in the order they are fed, the first page number, and the findings
    // expected in order.
    const struct {
        const char* name;
        std::vector<std::string> paths;
        int firstPage;
        std::vector<std::vector<std::string>> findings;
    } cases[] = {
        {"complete, from stems", {"/scan/a/A-01.jpg", "/scan/a/A-02.jpg", "/scan/b/B-01.jpg"}, 1, {}},
        {"complete, from folder names", {"/scan/A/001.jpg", "/scan/A/002.jpg", "/scan/B/001.jpg"}, 1, {}},
        {"stem and folder naming the same archive number", {"/scan/A/001.jpg", "/scan/x/A-002.jpg"}, 1, {}},
        {"gaps",
         {"/scan/A-0002.jpg", "/scan/A-0005.jpg"},
         1,
         {{"A", "", "缺页", "页号0001至0005连续", "缺第0001页"},
          {"A", "", "缺页", "页号0001至0005连续", "缺第0003页"},
          {"A", "", "缺页", "页号0001至0005连续", "缺第0004页"}}},
        {"a long gap told once",
         {"/scan/d/A-0001.jpg", "/scan/d/A-9999.jpg"},
         1,
         {{"A", "d/", "缺页", "页号0001至9999连续", "缺第0002至9998页（共9997页）"}}},
        {"start 0", {"/scan/A-00.jpg", "/scan/A-01.jpg"}, 0, {}},
        {"start 1 with a page 0",
         {"/scan/A-00.jpg", "/scan/A-01.jpg"},
         1,
         {{"A", "A-00.jpg", "命名", "页号从1起", "页号00"}}},
        {"repeats, also by value across widths",
         {"/scan/A-01.jpg", "/scan/A-02.jpg", "/scan/x/A-02.jpg", "/scan/A-002.jpg"},
         1,
         {{"A", "x/A-02.jpg", "页号重复", "页号只出现一次", "页号02与A-02.jpg相同"},
          {"A", "A-002.jpg", "页号位数", "页号2位", "3位（002）"},
          {"A", "A-002.jpg", "页号重复", "页号只出现一次", "页号002与A-02.jpg相同"}}},
        {"mixed widths: the most common width is the archive's",
         {"/scan/A-1.jpg", "/scan/A-002.jpg", "/scan/A-003.jpg"},
         1,
         {{"A", "A-1.jpg", "页号位数", "页号3位", "1位（1）"}}},
        {"no page number",
         {"/scan/A-01.jpg", "/scan/A-封底.jpg"},
         1,
         {{"A-封底", "A-封底.jpg", "命名", "档号加页号（页号为数字，从1起）", "文件名不以页号结尾"}}},
    };
    // In "gaps", pages 0002 and 0005 leave 0001, 0003 and 0004, each reported on its own row. In
    // "a long gap told once", 0002 to 9998 is one row of 9998 − 2 + 1 = 9997 pages. Files directly
    // under /scan get an empty relative folder, those in d get "d/". In "repeats", A-002 is
    // flagged twice: its 3 digits differ from the archive's 2, and its value equals A-02's. In
    // "mixed widths", widths 1, 3 and 3 make 3 the archive's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SequenceFindings(c.paths, c.firstPage), c.findings);
    }
}

// Findings keep what they name while the batch goes on: later files bring
// new formats and archive numbers, and a check of per-file rules alone
// keeps only the files that have findings.
TEST(AcceptanceCheckOverRows, EachFindingNamesItsOwnFileWhateverFollows) {
    // Each file has its own archive number and format; only C-1.jpg matches the single listed
    // format, and G-1.jpeg is flagged because "jpeg" is not "jpg".
    const std::vector<std::string> paths = {"/scan/A-1.bmp",    "/scan/x/B-1.png", "/scan/C-1.jpg",  "/scan/D-1.gif",
                                            "/scan/档案-1.tif", "/scan/y/E-1.pcx", "/scan/F-1.wbmp", "/scan/G-1.jpeg"};
    for (const bool keepEveryFile : {false, true}) {
        SCOPED_TRACE(keepEveryFile);
        AcceptanceRules rules;
        rules.formats = std::vector<Text>{Text("jpg")};
        rules.pageSequence = keepEveryFile;  // one page 1 per archive: nothing to find
        const CheckedRows checked = CheckRows(rules, paths);
        const std::vector<std::vector<std::string>> expected = {
            {"A", "A-1.bmp", "A-1.bmp", "格式", "jpg", "bmp"},
            {"B", "B-1.png", "x/B-1.png", "格式", "jpg", "png"},
            {"D", "D-1.gif", "D-1.gif", "格式", "jpg", "gif"},
            {"档案", "档案-1.tif", "档案-1.tif", "格式", "jpg", "tif"},
            {"E", "E-1.pcx", "y/E-1.pcx", "格式", "jpg", "pcx"},
            {"F", "F-1.wbmp", "F-1.wbmp", "格式", "jpg", "wbmp"},
            {"G", "G-1.jpeg", "G-1.jpeg", "格式", "jpg", "jpeg"},
        };
        EXPECT_EQ(checked.findings, expected);
        // With only per-file rules, the 7 flagged files are kept; with the sequence rule on, all 8
        // are.
        EXPECT_EQ(checked.filesKept, keepEveryFile ? paths.size() : expected.size());
    }
}

// ---- the manifest ----

TEST(Sha256Manifest, PathsThatNeedItAreEscapedAsSha256sumDoes) {
    AcceptanceRules rules;
    rules.digests = true;
    const std::vector<std::string> paths = {"/scan/a/1.jpg", "/scan/a\\b.jpg", "/scan/c\rd\ne.jpg", "/scan/c.jpg"};
    const std::deque<Text> pathTexts = PathTexts(paths);
    AcceptanceCheck check(rules, Text("/scan"));
    // One successful digest with every byte 0xAB, shared by the first three files; the fourth gets
    // a failed digest with its reason.
    DigestResult digest{FileDigests{}, {}};
    digest.digests->sha256.fill(0xAB);
    const DigestResult failed{std::nullopt, "文件未能完整读取"};
    // digestOf[i] belongs to paths[i].
    const DigestResult* digestOf[] = {&digest, &digest, &digest, &failed};
    image::ImageProbe probe = DecodedJpeg();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const NameParts name = NamePartsOf(paths[i]);
        check.AddFile({.path = pathTexts[i],
                       .stem = name.stem,
                       .format = name.format,
                       .size = 1000,
                       .probe = probe,
                       .digest = digestOf[i]});
    }
    check.Finish();
    std::string expected;
    // 32 bytes of 0xAB print as 64 hex characters, "ab" repeated.
    for (std::size_t i = 0; i < 32; ++i) expected += "ab";
    // Paths holding a backslash, CR or LF get a leading backslash on their line, with those
    // characters written as \\, \r and \n, as sha256sum does; the file whose digest failed is left
    // out.
    EXPECT_EQ(Sha256Manifest(check),
              expected + "  a/1.jpg\n\\" + expected + "  a\\\\b.jpg\n\\" + expected + "  c\\rd\\ne.jpg\n");
    // The failed digest is the only finding, under CheckItem::Digest.
    ASSERT_EQ(check.FindingCount(), 1u);
    EXPECT_EQ(check.FindingAt(0).item, CheckItem::Digest);
}

}  // namespace
}  // namespace quillmere::acceptance
