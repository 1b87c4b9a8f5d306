/*
 * Drives RunExtraction end to end and checks the outcome, what the operator saw and the rows each
 * sheet received. It runs against a FakeWindow that records statuses, messages, events and log
 * text, a real or in-memory file system, and MemoryWorkbookMaker. The fixture makes an empty scan
 * folder under a TempTree, puts it in the window's folder box with the start button on, and fills
 * the batch facts; tests add files and then call Run. Mid-run behaviour is driven through the
 * window's onProcessEvents and onMessage hooks. These fire as the run turns events or shows a box,
 * and mostly key on the status text current at that moment.
 */
#include "workflow/extraction_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_window.h"
#include "../support/jpeg_fixture.h"
#include "../support/memory_workbook.h"
#include "../support/temp_tree.h"
#include "runtime/memory_file_system.h"
#include "runtime/real_file_system.h"
#include "runtime/text_encoding.h"
#include "tests/support/fixture_writers.h"
#include "workflow/notes_text.h"
#include "workflow/window_handlers.h"

namespace quillmere::workflow {
namespace {

using quillmere::testing::FakeWindow;
using quillmere::testing::JpegFixture;
using quillmere::testing::MakeJpeg;
using quillmere::testing::MemoryRow;
using quillmere::testing::MemoryWorkbookMaker;
using quillmere::testing::TempTree;

// Seconds since the epoch, set as 0001.jpg's modification time so that file's scan-time cell has a
// fixed source.
constexpr std::time_t kMarch7th2015At060509Utc = 1425708309;

// The fourteen headings expected both in the layout and as row 1 of each sheet. Tests below rely
// on their positions: 0 name stem, 1 scanner, 2 maker, 3 model, 4 scan time, 5 processor, 6
// software, 7 format, 8 file name, 9 size in bytes, 10 width*height, 11 resolution, 12 colour
// mode, 13 compression quality.
const std::vector<std::string> kHeader = {
    "档号", "扫描人", "设备制造商", "设备型号", "数字化时间（扫描时间）", "图像处理人", "数字化软件描述",
    "格式信息", "计算机文件名", "计算机文件大小（字节）", "数字化对象形态", "扫描分辨率（DPI）", "扫描色彩模式",
    "图像压缩方案"};

// Converts Text cells to UTF-8 so layout headers can be compared with kHeader.
std::vector<std::string> Utf8(const std::vector<Text>& texts) {
    std::vector<std::string> out;
    for (const Text& text : texts) out.push_back(TextToUtf8(text));
    return out;
}

// BatchFacts is brace-initialised, so the arguments must follow its member order; the rows show
// them in columns 1, 2, 3, 5 and 6 in that order.
BatchFacts Facts(const std::string& scanner, const std::string& maker, const std::string& model,
                 const std::string& processor, const std::string& software) {
    return {TextFromUtf8(scanner), TextFromUtf8(maker), TextFromUtf8(model), TextFromUtf8(processor),
            TextFromUtf8(software)};
}

class ExtractionRunTest : public ::testing::Test {
protected:
    // Each test starts as if the operator had picked a folder: an existing, empty scan folder in
    // the box and the start button on.
    void SetUp() override {
        tree.Directory("scan");
        window.SetFolderUtf8(Scan());
        window.startEnabled = true;
        window.facts = Facts("张三", "Fujitsu", "fi-7160", "李四", "PaperStream Capture");
    }

    std::string Scan(const std::string& relative = "") const {
        return relative.empty() ? tree.Path("scan") : tree.Path("scan/" + relative);
    }

    // Every call reuses the same window, file system and maker. Create clears the maker's sheets
    // and flags, but the window keeps recording across calls.
    RunResult Run(RunSettings settings = {}) { return RunExtraction(window, fs, maker, settings); }

    // The completion message: the count of files extracted, then the workbook path on its own
    // line.
    std::string CompletionText(int files) const {
        return "提取元数据完成，本次共提取" + std::to_string(files) + "个文件的元数据信息。\n" + maker.path;
    }

    TempTree tree;
    FakeWindow window;
    RealFileSystem fs;
    MemoryWorkbookMaker maker;
};

TEST_F(ExtractionRunTest, ThreeFilesLandInRowsTwoToFourInEntryOrder) {
    // Colour JPEG at 300 per inch. Its row should show 300 dpi, true colour, and the default
    // quality as 75%.
    tree.File("scan/0001.jpg", MakeJpeg({.width = 8, .height = 8, .components = 3, .densityUnit = 1, .density = 300}));
    // Greyscale, a per-centimetre density and quality 40, each showing up in a different cell of
    // this file's row.
    tree.File("scan/A/0002.jpg", MakeJpeg({.width = 16, .height = 4, .components = 1, .densityUnit = 2, .density = 118, .quality = 40}));
    tree.File("scan/B/0003.txt", "not an image");
    tree.FileTime("scan/0001.jpg", kMarch7th2015At060509Utc);
    // The size cell must match the bytes libjpeg actually wrote, so the size is read back from
    // disk rather than predicted.
    const auto jpegSize = std::to_string(std::filesystem::file_size(Scan("0001.jpg")));

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.workbookPath, maker.path);
    // One status per file follows the header export, and the status is cleared to empty at the
    // end.
    EXPECT_EQ(window.statuses, (std::vector<std::string>{
                                   "开始扫描档案数字化图像文件，请稍候...",
                                   "共找到3个文件，下面开始提取元数据，请耐心等待...",
                                   "开始导出表头...",
                                   "开始导出表头...成功",
                                   "文件总数：3，正在提取第1个文件的元数据...",
                                   "文件总数：3，正在提取第2个文件的元数据...",
                                   "文件总数：3，正在提取第3个文件的元数据...",
                                   "",
                               }));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, CompletionText(3));
    EXPECT_EQ(window.messages[0].kind, MessageKind::Plain);
    EXPECT_TRUE(window.minimised);
    EXPECT_TRUE(window.startEnabled);
    EXPECT_EQ(window.log, NotesText());
    EXPECT_EQ(window.FolderUtf8(), Scan());  // no separator added to the box
    EXPECT_EQ(window.opened, std::vector<std::string>{maker.path});

    ASSERT_EQ(maker.creates, 1);
    EXPECT_EQ(Utf8(maker.layout.header), kHeader);
    // rowsPerSheet counts the header row too, because the double starts a new sheet once a sheet
    // holds that many rows. So one sheet holds 1048575 file rows.
    EXPECT_EQ(maker.layout.rowsPerSheet, 1048576);
    EXPECT_TRUE(maker.committed);
    EXPECT_FALSE(maker.discarded);
    ASSERT_EQ(maker.sheets.size(), 1u);
    const auto& sheet = maker.sheets[0];
    ASSERT_EQ(sheet.size(), 4u);
    EXPECT_EQ(sheet[0], kHeader);
    EXPECT_EQ(sheet[1], (MemoryRow{"0001", "张三", "Fujitsu", "fi-7160", "2015年3月7日14时5分9秒", "李四",
                                   "PaperStream Capture", "JPG", "0001.jpg", jpegSize, "8*8", "300", "真彩色", "75%"}));
    // Directories come after the files of their parent, the last one pushed first;
    // the text file after a JPEG shows the values of a file that is no image.
    EXPECT_EQ(sheet[2], (MemoryRow{"0003", "张三", "Fujitsu", "fi-7160", sheet[2][4], "李四", "PaperStream Capture",
                                   "TXT", "0003.txt", "12", "0*0", "96", "真彩色", "90%"}));
    EXPECT_EQ(sheet[3][8], "0002.jpg");
    EXPECT_EQ(sheet[3][10], "16*4");
    // 118 dots per centimetre gives 118 × 2.54 = 299.72, shown rounded as 300 dpi.
    EXPECT_EQ(sheet[3][11], "300");
    // A one-component image is reported in the 256-colour mode; the three-component one above is
    // reported as true colour.
    EXPECT_EQ(sheet[3][12], "256色");
    EXPECT_EQ(sheet[3][13], "40%");
    // Progress is reported as (files done, total), once per file.
    EXPECT_EQ(window.progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 3}, {2, 3}, {3, 3}}));
}

// After the completion box: the notes, an empty status, the button, and
// only then the workbook handed over and the window out of the way.
TEST_F(ExtractionRunTest, CompletedRunSavesBeforeTellingAndHandsTheWorkbookOverLast) {
    tree.File("scan/1.txt", "x");

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    // Only the last seven events matter. Saving precedes the message, so the workbook is committed
    // before the operator is told; open and minimise come only after the button is back on.
    const std::vector<std::string> tail(window.events.end() - 7, window.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"saving", "message", "notes", "status:", "start:on", "open", "minimise"}));
}

TEST_F(ExtractionRunTest, FolderWithoutFilesSavesTheHeaderOnly) {
    // Nested empty folders contribute no files and still let the run complete.
    tree.Directory("scan/empty/deeper");

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(window.statuses.at(1), "共找到0个文件，下面开始提取元数据，请耐心等待...");
    EXPECT_EQ(window.statuses.at(3), "开始导出表头...成功");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, CompletionText(0));
    EXPECT_TRUE(window.minimised);
    EXPECT_TRUE(maker.committed);
    ASSERT_EQ(maker.sheets.size(), 1u);
    // No row was appended, so this header-only sheet is the one the double's Commit adds when
    // sheets is empty. It shows that a commit happened with zero files.
    EXPECT_EQ(maker.sheets[0], std::vector<MemoryRow>{kHeader});
}

TEST_F(ExtractionRunTest, EveryValueIsHandedOverExactlyAsDerived) {
    tree.File("scan/0001.txt", "a");
    // A name starting with '=' checks that the stem cell keeps it unaltered.
    tree.File("scan/=x.txt", "b");
    // A formula-like scanner, an empty maker and a 20-digit software string must each reach their
    // cells unchanged.
    window.facts = Facts("=1+1", "", "fi-7160", "李四", "12345678901234567890");

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    const auto rows = maker.FileRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "0001");
    EXPECT_EQ(rows[1][0], "=x");
    EXPECT_EQ(rows[0][1], "=1+1");
    EXPECT_EQ(rows[0][2], "");  // an empty box is an empty cell, not a skipped one
    EXPECT_EQ(rows[0][6], "12345678901234567890");
}

TEST_F(ExtractionRunTest, WorkbookThatCannotBeCreatedIsToldWithPathAndReason) {
    tree.File("scan/0001.txt", "a");
    maker.createFailure = sheet::WorkbookFailure{"/documents/Quillmere/scan-元数据-20150307-140509.xlsx",
                                                 quillmere::Message("文件系统只读")};

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::CreateFailed);
    ASSERT_EQ(window.messages.size(), 1u);
    // The warning joins the failure's path and its reason, with the reason in full-width
    // parentheses.
    EXPECT_EQ(window.messages[0].text,
              "无法创建工作簿：/documents/Quillmere/scan-元数据-20150307-140509.xlsx（文件系统只读）");
    EXPECT_EQ(window.messages[0].kind, MessageKind::Warning);
    // The window stays usable: the operator can fix the folder and start again.
    EXPECT_TRUE(window.startEnabled);
    // Statuses stop at the found-files line, so the workbook is created after the scan but before
    // the header export status.
    EXPECT_EQ(window.statuses.back(), "共找到1个文件，下面开始提取元数据，请耐心等待...");
    EXPECT_FALSE(window.minimised);
    // Nothing reached the log, not even the notes shown on completion.
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(window.opened.empty());
}

TEST_F(ExtractionRunTest, FailedSaveIsToldInsteadOfTheCompletionMessage) {
    // atRow 0 means no row fails, so the commit failure set below is the one hit. atRow 2 makes
    // the second AppendRow fail.
    for (const int atRow : {0, 2}) {
        SCOPED_TRACE(atRow ? "a row fails" : "the commit fails");
        FakeWindow fresh;
        // Each case gets a fresh window so the records start empty; the maker's Create clears its
        // own sheets and flags.
        window = fresh;
        window.SetFolderUtf8(Scan());
        window.startEnabled = true;
        window.pathLogWanted = true;
        tree.File("scan/1.txt", "x");
        tree.File("scan/2.txt", "x");
        tree.File("scan/3.txt", "x");
        maker.failAtRow = atRow;
        // Reset so the row case fails only at its row, and not also at a commit failure left over
        // from the first case.
        maker.commitFailure.reset();
        if (atRow == 0)
            maker.commitFailure = sheet::WorkbookFailure{"/out/批次.xlsx", quillmere::Message("磁盘空间不足")};
        maker.rowFailure = {"/out/批次.xlsx", quillmere::Message("磁盘空间不足")};

        const RunResult result = Run();

        EXPECT_EQ(result.outcome, RunOutcome::SaveFailed);
        EXPECT_FALSE(result.saved);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, "工作簿保存失败：/out/批次.xlsx（磁盘空间不足）");
        EXPECT_EQ(window.messages[0].kind, MessageKind::Warning);
        EXPECT_FALSE(window.minimised);
        // The status is cleared even when the save fails.
        EXPECT_EQ(window.status, Text());
        EXPECT_TRUE(window.startEnabled);
        EXPECT_TRUE(window.opened.empty());
        EXPECT_FALSE(maker.committed);
        // discarded is set whether the run called Discard or simply dropped the uncommitted book,
        // because the double's destructor marks it too.
        EXPECT_TRUE(maker.discarded);
        if (atRow == 2) {
            // The second AppendRow failed, so only one file counts as written.
            EXPECT_EQ(result.filesWritten, 1);
            EXPECT_EQ(window.LogUtf8(), Scan("1.txt") + "\r\n");  // the log shows how far it came
        }
    }
}

TEST_F(ExtractionRunTest, WorkbookTheDesktopCannotOpenIsToldWithItsPathAndTheWindowStays) {
    tree.File("scan/1.txt", "x");
    // When the desktop refuses to open the saved workbook, a second warning follows the completion
    // message; the outcome stays Completed.
    window.openSucceeds = false;

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_TRUE(result.saved);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].text, CompletionText(1));
    EXPECT_EQ(window.messages[1].kind, MessageKind::Warning);
    EXPECT_NE(window.messages[1].text.find(maker.path), std::string::npos) << window.messages[1].text;
    EXPECT_FALSE(window.minimised);
    EXPECT_TRUE(window.startEnabled);
    EXPECT_EQ(window.status, Text());
}

TEST_F(ExtractionRunTest, ClosedWhileTheCompletionBoxIsUpHandsNothingOver) {
    tree.File("scan/1.txt", "x");
    // The close is asked for while the completion box is up, after the save. So the workbook is
    // committed but neither opened nor minimised.
    window.onMessage = [this] { window.closeRequested = true; };

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_TRUE(maker.committed);
    EXPECT_TRUE(window.opened.empty());
    EXPECT_FALSE(window.minimised);
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(ExtractionRunTest, UnusableFolderStartsNothing) {
    struct Case {
        std::string folder;
        std::string message;
    };
    // An empty box and a path that does not exist each get their own warning; the second one names
    // the path.
    const std::vector<Case> cases = {
        {"", "请先选择图像文件夹。"},
        {tree.Path("missing"), "图像文件夹不存在或无法读取：" + tree.Path("missing")},
    };
    for (const Case& c : cases) {
        FakeWindow fresh;
        window = fresh;
        window.SetFolderUtf8(c.folder);
        window.startEnabled = true;

        EXPECT_EQ(Run().outcome, RunOutcome::NotStarted) << c.folder;
        ASSERT_EQ(window.messages.size(), 1u) << c.folder;
        EXPECT_EQ(window.messages[0].text, c.message);
        EXPECT_EQ(window.messages[0].kind, MessageKind::Warning);
        EXPECT_TRUE(window.startEnabled);
        // Neither case reaches the scan: no status is shown and no workbook is created.
        EXPECT_TRUE(window.statuses.empty());
        EXPECT_EQ(maker.creates, 0);
    }
}

TEST_F(ExtractionRunTest, BatchFactTypedDuringTheRunAppliesFromTheNextRow) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) tree.File(std::string("scan/") + name, "x");
    // Changes the scanner while file 2's status is current. Because the events turn after that
    // status, row 2's facts are read after the change.
    window.onProcessEvents = [this] {
        if (window.statuses.back() == "文件总数：3，正在提取第2个文件的元数据...") {
            window.facts.scanner = TextFromUtf8("王五");
        }
    };

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    const auto rows = maker.FileRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "张三");
    EXPECT_EQ(rows[1][1], "王五");
    EXPECT_EQ(rows[2][1], "王五");
    // Three reads for three rows: the facts are read afresh for each row, not once per run.
    EXPECT_EQ(window.batchFactReads, 3);  // once per row
}

TEST_F(ExtractionRunTest, WantedPathLogListsEachPathUntilTheRunCompletes) {
    tree.File("scan/1.txt", "x");
    tree.File("scan/2.txt", "x");
    window.pathLogWanted = true;
    std::string logAtSecondFile;
    // Captures the log as it stands when the second file's status turns.
    window.onProcessEvents = [&] {
        if (window.statuses.back() == "文件总数：2，正在提取第2个文件的元数据...") logAtSecondFile = window.LogUtf8();
    };

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    // The first file's line was appended after its row, before the second file's status.
    EXPECT_EQ(logAtSecondFile, Scan("1.txt") + "\r\n");
    // At completion the notes replace the listed paths.
    EXPECT_EQ(window.log, NotesText());
}

TEST_F(ExtractionRunTest, PathLogTickedMidRunListsFromTheNextFileOn) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) tree.File(std::string("scan/") + name, "x");
    std::string logBeforeCompletion;
    window.onProcessEvents = [&] {
        // The box is ticked while file 2's status turns, so 2.txt becomes the first path listed.
        if (window.statuses.back() == "文件总数：3，正在提取第2个文件的元数据...") window.pathLogWanted = true;
        if (window.statuses.back() == "文件总数：3，正在提取第3个文件的元数据...") logBeforeCompletion = window.LogUtf8();
    };

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    // 1.txt passed before the tick, and 3.txt's line is not appended yet when its own status
    // turns.
    EXPECT_EQ(logBeforeCompletion, Scan("2.txt") + "\r\n");
}

TEST_F(ExtractionRunTest, LayoutAsksForANewSheetWhenOneIsFull) {
    for (int i = 1; i <= 5; ++i) tree.File("scan/" + std::to_string(i) + ".txt", "x");

    // rowsPerSheet 3 includes the header, so each sheet takes 2 files. Five files therefore make
    // sheets of 2, 2 and 1.
    const RunResult result = Run({.pool = FixedPreparePool(2), .rowsPerSheet = 3});

    EXPECT_EQ(result.filesWritten, 5);
    EXPECT_EQ(maker.layout.rowsPerSheet, 3);
    EXPECT_EQ(window.messages.at(0).text, CompletionText(5));
    ASSERT_EQ(maker.sheets.size(), 3u);
    const std::vector<std::vector<std::string>> expectedNames = {{"1.txt", "2.txt"}, {"3.txt", "4.txt"}, {"5.txt"}};
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(maker.sheets[s][0], kHeader);
        ASSERT_EQ(maker.sheets[s].size(), expectedNames[s].size() + 1);
        for (std::size_t r = 0; r < expectedNames[s].size(); ++r) EXPECT_EQ(maker.sheets[s][r + 1][8], expectedNames[s][r]);
    }
}

TEST_F(ExtractionRunTest, FilesNoDecoderAcceptedAreReportedWithTheProbesReason) {
    // A default fixture JPEG is readable, so only the text file should be listed as not read.
    tree.File("scan/1.jpg", MakeJpeg({}));
    tree.File("scan/2.txt", "not an image");

    ASSERT_EQ(Run().outcome, RunOutcome::Completed);

    ASSERT_EQ(window.notRead.size(), 1u);
    EXPECT_EQ(window.notRead[0].first, Scan("2.txt"));
    // The reason text is not fixed; only its presence is checked.
    EXPECT_FALSE(window.notRead[0].second.empty());
}

TEST(ExtractionRunFolders, FoldersThatCannotBeReadAreNamedAndCountedInTheCompletionMessage) {
    // The in-memory file system can make a folder unreadable and break a listing part-way.
    MemoryFileSystem fs;
    const std::string jpeg = MakeJpeg({});
    fs.AddFileWithBytes("/scan/0001.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.end()));
    fs.AddFile("/scan/locked/inner.jpg");
    fs.MakeUnreadable("/scan/locked");
    fs.AddFile("/scan/share/a.jpg");
    fs.AddFile("/scan/share/b.jpg");
    // Listing share fails after one entry with the given error text, so a.jpg is found and b.jpg
    // is not.
    fs.BreakListingAfter("/scan/share", 1, "Input/output error");
    FakeWindow window;
    window.SetFolderUtf8("/scan");
    MemoryWorkbookMaker maker;

    const RunResult result = RunExtraction(window, fs, maker, RunSettings{});

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(result.fileCount, 2);  // 0001.jpg and the a.jpg read before the error
    // The folder that could not be opened and the one whose listing broke both count as unread.
    EXPECT_EQ(result.unreadFolders, 2);
    // Each unread folder is named with a trailing slash and its error text, share before locked.
    EXPECT_EQ(window.unreadFolders, (std::vector<std::pair<std::string, std::string>>{
                                        {"/scan/share/", "Input/output error"},
                                        {"/scan/locked/", "Permission denied"},
                                    }));
    ASSERT_EQ(window.messages.size(), 1u);
    // Unread folders add a closing line with their count to the completion message.
    EXPECT_EQ(window.messages[0].text, "提取元数据完成，本次共提取2个文件的元数据信息。\n" + maker.path +
                                           "\n有2个文件夹无法读取，其中的文件未能全部提取。");
}

TEST(ExtractionRunFolders, EveryFolderReadLeavesTheCompletionMessageAsItIs) {
    MemoryFileSystem fs;
    fs.AddFile("/scan/a/0001.jpg");
    FakeWindow window;
    window.SetFolderUtf8("/scan");
    MemoryWorkbookMaker maker;
    const RunResult result = RunExtraction(window, fs, maker, RunSettings{});
    // With every folder read, no count line is appended.
    EXPECT_EQ(result.unreadFolders, 0);
    EXPECT_TRUE(window.unreadFolders.empty());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "提取元数据完成，本次共提取1个文件的元数据信息。\n" + maker.path);
}

// Each worker count must write the very same workbook, cell by cell: a tree
// of nested folders mixing JPEG, PNG, TIFF, BMP, damaged and non-image files,
// more files than the prepared ring holds, and a second sheet.
TEST_F(ExtractionRunTest, AnyNumberOfWorkersWritesTheSameWorkbook) {
    namespace fx = quillmere::image::fixtures;
    // The fixture writers return byte vectors, while tree.File takes a string.
    const auto text = [](const fx::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // A minimal 24-bit BMP of 7 by 5 pixels: a 54-byte header ("BM" plus 52 bytes), then five rows
    // of 7 × 3 = 21 pixel bytes, each padded by 3 to 24.
    const std::string bmp = [] {
        std::string bytes = "BM" + std::string(52, '\0');
        bytes[10] = 54;
        bytes[14] = 40;
        bytes[18] = 7;   // width
        bytes[22] = 5;   // height
        bytes[26] = 1;   // planes
        bytes[28] = 24;  // bits per pixel
        bytes[38] = static_cast<char>(0x13);  // 2835 pixels per metre: 72 dpi
        bytes[39] = 0x0B;
        return bytes + std::string(7 * 3 + 3, '\0') + std::string(4 * (7 * 3 + 3), '\0');
    }();
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        // i % 3 and i % 7 spread the files over 21 folders two levels deep. Because 3 and 7 share
        // no factor, every pair occurs.
        const std::string folder = "v" + std::to_string(i % 3) + "/b" + std::to_string(i % 7) + "/";
        const std::string stem = "scan/" + folder + std::to_string(10000 + i);
        // Six kinds in turn, 50 files each; naming each file 10000 + i makes every name unique.
        switch (i % 6) {
            case 0:
            {
                fx::JpegSpec jpeg;
                // Width grows with i and density is 100 + i, so file 10000 reports 8*9 at 100 dpi.
                jpeg.width = 8u + static_cast<std::uint32_t>(i);
                jpeg.height = 9;
                jpeg.components = 1 + 2 * (i % 2);
                jpeg.xDensity = jpeg.yDensity = static_cast<std::uint16_t>(100 + i);
                tree.File(stem + ".jpg", text(fx::WriteJpeg(jpeg)));
                break;
            }
            case 1:
                // 11811 pixels per metre × 0.0254 = 299.99, reported as 300 dpi. File 10001 is 5 +
                // 1 = 6 pixels wide.
                tree.File(stem + ".png", text(fx::WritePng({.width = 5u + static_cast<std::uint32_t>(i % 11), .phys = true,
                                                            .xPerUnit = 11811, .yPerUnit = 11811})));
                break;
            case 2:
                // File 10002 is 3 + 2 = 5 pixels wide at 600 dpi.
                tree.File(stem + ".tif", text(fx::WriteTiff({{.width = 3u + static_cast<std::uint32_t>(i % 5), .resolution = true,
                                                              .xResolution = 600, .yResolution = 600}})));
                break;
            case 3: tree.File(stem + ".bmp", bmp); break;
            // Damaged .jpg bodies, each made distinct by its index.
            case 4: tree.File(stem + ".jpg", "\xFF\xD8\xFF\xE0 damaged " + std::to_string(i)); break;
            // Text files of i bytes; file 10005 gets the non-image values 0*0 and 96.
            default: tree.File(stem + ".txt", std::string(static_cast<std::size_t>(i), 'x')); break;
        }
    }
    constexpr std::int64_t kRowsPerSheet = 200;  // 199 files in the first sheet, the rest in a second

    std::vector<std::vector<MemoryRow>> runs;
    // Each Run calls Create again, which clears the maker, so each FileRows holds one run's rows
    // only.
    for (const int jobs : {0, 1, 8}) {
        const RunResult result = Run({.pool = FixedPreparePool(jobs), .rowsPerSheet = kRowsPerSheet});
        ASSERT_EQ(result.outcome, RunOutcome::Completed) << jobs << " workers";
        ASSERT_EQ(result.filesWritten, kFiles);
        // 300 files at 199 per sheet fill one sheet and put the other 101 in a second.
        ASSERT_EQ(maker.sheets.size(), 2u) << jobs << " workers";
        runs.push_back(maker.FileRows());
    }
    // The probes really ran: pixel size and resolution of one file of each kind.
    const auto rowNamed = [&](const std::string& name) -> MemoryRow {
        for (const MemoryRow& row : runs[0]) {
            if (row[8] == name) return row;
        }
        return {};
    };
    const struct {
        const char* name;
        const char* size;
        const char* dpi;
    } kProbed[] = {
        {"10000.jpg", "8*9", "100"}, {"10001.png", "6*4", "300"}, {"10002.tif", "5*4", "600"},
        {"10003.bmp", "7*5", "72"},  {"10005.txt", "0*0", "96"},
    };
    for (const auto& probed : kProbed) {
        const MemoryRow row = rowNamed(probed.name);
        ASSERT_EQ(row.size(), 14u) << probed.name;
        EXPECT_EQ(row[10], probed.size) << probed.name;
        EXPECT_EQ(row[11], probed.dpi) << probed.name;
    }
    // Every run must match run 0 in row order and in every cell, whatever the worker count.
    for (std::size_t run = 1; run < runs.size(); ++run) {
        ASSERT_EQ(runs[run].size(), runs[0].size());
        for (std::size_t row = 0; row < runs[0].size(); ++row) EXPECT_EQ(runs[run][row], runs[0][row]) << "run " << run << " row " << row;
    }
}

TEST_F(ExtractionRunTest, ClosingTheWindowMidRunSavesTheRowsWrittenAndAsksNothing) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) tree.File(std::string("scan/") + name, "x");
    // A close asked for while file 2's status turns still lets file 2's row be written before the
    // run stops.
    window.onProcessEvents = [this] {
        if (window.statuses.back() == "文件总数：3，正在提取第2个文件的元数据...") window.closeRequested = true;
    };

    const RunResult result = Run({.pool = FixedPreparePool(2)});

    EXPECT_EQ(result.outcome, RunOutcome::Interrupted);
    // With the default stop setting, the rows written so far are saved and no message is shown.
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(window.opened.empty());
    EXPECT_TRUE(maker.committed);
    const auto rows = maker.FileRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][8], "2.txt");
}

TEST_F(ExtractionRunTest, StopThatSavesNothingDiscardsTheRows) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) tree.File(std::string("scan/") + name, "x");
    window.onProcessEvents = [this] {
        if (window.statuses.back() == "文件总数：3，正在提取第2个文件的元数据...") window.closeRequested = true;
    };

    // SaveNothing discards the two rows already appended instead of committing them.
    const RunResult result = Run({.pool = {}, .rowsPerSheet = sheet::kSheetRowLimit, .whenStopped = WhenStopped::SaveNothing});

    EXPECT_EQ(result.outcome, RunOutcome::Interrupted);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_FALSE(maker.committed);
    EXPECT_TRUE(maker.discarded);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(ExtractionRunTest, ClosedDuringTheScanCreatesNoWorkbook) {
    tree.File("scan/A/1.txt", "x");
    // Every events turn asks to close, so the first turn, during the scan, stops the run before
    // any workbook exists.
    window.onProcessEvents = [this] { window.closeRequested = true; };

    const RunResult result = Run();

    EXPECT_EQ(result.outcome, RunOutcome::Interrupted);
    EXPECT_EQ(maker.creates, 0);
    EXPECT_TRUE(window.messages.empty());
}

// The save runs on a thread of its own while the run keeps the window's
// events turning; a close asked for meanwhile waits for the save, then the
// run ends as a close during the rows ends it.
class SaveBesideEventsTest : public ExtractionRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveBesideEventsTest, TheWindowsEventsTurnWhileTheWorkbookIsSaved) {
    const bool closeDuringSave = GetParam();
    for (const char* name : {"1.txt", "2.txt"}) tree.File(std::string("scan/") + name, "x");
    // Atomics, because the commit runs on another thread while the run thread turns events.
    std::atomic<bool> saving{false};
    std::atomic<int> turnsDuringSave{0};
    std::thread::id commitThread;
    // The commit lasts until the window has turned three times (or ten seconds have passed).
    maker.onCommit = [&] {
        commitThread = std::this_thread::get_id();
        saving = true;
        // Waits in 1 ms steps, so 10000 steps bound the wait to about ten seconds if the events
        // stop turning.
        for (int waited = 0; turnsDuringSave < 3 && waited < 10000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        saving = false;
    };
    window.onProcessEvents = [&] {
        if (!saving) return;
        // In the closing case the close is asked for on the second turn during the save. The
        // commit still waits for the third turn, so the save finishes first.
        if (++turnsDuringSave == 2 && closeDuringSave) window.closeRequested = true;
    };

    const RunResult result = Run();

    // The commit ran off the test thread, which is the thread running the extraction.
    EXPECT_NE(commitThread, std::this_thread::get_id());
    EXPECT_GE(turnsDuringSave.load(), 3);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(maker.committed);
    EXPECT_EQ(maker.FileRows().size(), 2u);
    if (closeDuringSave) {
        // A close during the save ends the run as Interrupted after the rows are saved: no box, no
        // open, no minimise.
        EXPECT_EQ(result.outcome, RunOutcome::Interrupted);
        EXPECT_TRUE(window.messages.empty());
        EXPECT_TRUE(window.opened.empty());
        EXPECT_FALSE(window.minimised);
    } else {
        EXPECT_EQ(result.outcome, RunOutcome::Completed);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, CompletionText(2));
        EXPECT_EQ(window.opened, std::vector<std::string>{maker.path});
    }
}

// Names the two cases after the parameter.
INSTANTIATE_TEST_SUITE_P(LeftAloneOrClosed, SaveBesideEventsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ClosedDuringTheSave" : "LeftAlone");
                         });

TEST_F(ExtractionRunTest, ASaveOnTheRunThreadTurnsNoEvents) {
    tree.File("scan/1.txt", "x");
    std::thread::id commitThread;
    int turnsBeforeTheSave = -1;
    // Records how many event turns had happened by the time the commit began.
    maker.onCommit = [&] {
        commitThread = std::this_thread::get_id();
        turnsBeforeTheSave = window.processEventsCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };

    RunSettings settings;
    // Commits on the same thread that runs the extraction.
    settings.saveThread = SaveThread::RunThread;
    const RunResult result = Run(settings);

    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(commitThread, std::this_thread::get_id());
    // No event turn happened from the start of the commit to the end of the run.
    EXPECT_EQ(window.processEventsCalls, turnsBeforeTheSave);
}

class WindowHandlersTest : public ExtractionRunTest {
protected:
    // Starts like a fresh window: an empty box and the start button off.
    void SetUp() override {
        ExtractionRunTest::SetUp();
        window.folder = Text();
        window.startEnabled = false;
    }
    // The handlers under test, built over the fixture's window, file system and maker with default
    // settings.
    WindowHandlers handlers{window, fs, maker, RunSettings{}};
};

TEST_F(WindowHandlersTest, ChoosingAFolderFillsTheBoxAndEnablesTheButton) {
    handlers.ShowNotesText();
    EXPECT_EQ(window.log, NotesText());
    // The notes text begins with CRLF, followed by its heading.
    EXPECT_TRUE(TextToUtf8(NotesText()).starts_with("\r\n重要说明"));

    window.chooserAnswer = TextFromUtf8(Scan());
    handlers.ChooseImageFolder();
    EXPECT_EQ(window.FolderUtf8(), Scan());
    EXPECT_TRUE(window.startEnabled);

    // Cancelling empties the box and leaves the button as it was.
    window.chooserAnswer = Text();
    handlers.ChooseImageFolder();
    EXPECT_EQ(window.FolderUtf8(), "");
    EXPECT_TRUE(window.startEnabled);
}

// Cancelling never turns the button on.
TEST_F(WindowHandlersTest, CancelledChooserLeavesADisabledButtonDisabled) {
    window.chooserAnswer = Text();
    handlers.ChooseImageFolder();
    EXPECT_FALSE(window.startEnabled);
}

TEST_F(WindowHandlersTest, FolderChosenDuringARunEnablesTheButtonOnlyAfterIt) {
    tree.File("scan/1.txt", "x");
    window.SetFolderUtf8(Scan());
    window.startEnabled = true;
    bool checkedDuringRun = false;
    window.onProcessEvents = [&] {
        // Acts once, at the first file's status, while the run is in progress.
        if (checkedDuringRun || window.statuses.back() != "文件总数：1，正在提取第1个文件的元数据...") return;
        checkedDuringRun = true;
        window.chooserAnswer = TextFromUtf8(tree.Path("other"));
        handlers.ChooseImageFolder();
        EXPECT_EQ(window.FolderUtf8(), tree.Path("other"));
        // A folder chosen mid-run fills the box, but the button stays off until the run ends.
        EXPECT_FALSE(window.startEnabled);
        // A second click while the run goes on starts nothing.
        EXPECT_EQ(handlers.StartExtraction().outcome, RunOutcome::NotStarted);
    };

    const RunResult result = handlers.StartExtraction();

    EXPECT_TRUE(checkedDuringRun);
    EXPECT_EQ(result.outcome, RunOutcome::Completed);
    EXPECT_EQ(window.messages.size(), 1u);
    // The nested start created no workbook, so there is one create in all.
    EXPECT_EQ(maker.creates, 1);
    // The button comes back on after the run, with the folder chosen during it in the box.
    EXPECT_TRUE(window.startEnabled);
}

}  // namespace
}  // namespace quillmere::workflow
