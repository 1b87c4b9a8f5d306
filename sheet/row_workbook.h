#pragma once
// The one owner of a run's output file: a workbook that takes whole rows of
// texts and becomes visible under its name only when it has been written,
// synced and read back whole.
//
// Create checks the destination; AppendRow adds a row below the last one, starting the next sheet
// with its own header row when a sheet is full; Commit saves atomically;
// Discard removes every trace. Every failure comes back as a value naming
// the path and the reason; nothing throws, nothing is swallowed, and no
// library prints to the terminal.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/message.h"
#include "runtime/text.h"

namespace quillmere::sheet {

// Why a workbook could not be created, written or saved: the path (UTF-8)
// and the reason, a message in Chinese patterns that the program showing it
// translates (磁盘空间不足, 没有写入权限, 文件系统只读, 文件夹不存在, …;
// the system's own text where the cause has no name of ours).
struct WorkbookFailure {
    std::string path;
    Message reason;
};

// Rows one sheet holds, its header included.
inline constexpr std::int64_t kSheetRowLimit = 1048576;

// Files saved beside a workbook: the sheets a run starts (files of their
// own beside a CSV workbook, "<stem>-<name>.csv"; inside an .xlsx) and the
// extensions of its companion files (".sha256").
struct BesideFiles {
    std::vector<std::string> sheets;      // UTF-8
    std::vector<std::string> extensions;
};

struct WorkbookLayout {
    std::vector<Text> header;                 // row 1 of every sheet
    std::int64_t rowsPerSheet = kSheetRowLimit;  // smaller only in tests
    // What this run will save beside the workbook: every such name is
    // checked when the workbook is created, before any row is written.
    BesideFiles besideThisRun{};
    // What any run may have saved beside it: such a file that this run does
    // not write no longer describes the workbook, and goes at its commit.
    BesideFiles besideAnyRun{};
};

// The paths files saved beside workbookPath take (CompanionPath), sheets
// counted only where sheetsAreFiles, each once.
std::vector<std::string> BesidePaths(const std::string& workbookPath, const BesideFiles& files, bool sheetsAreFiles);
// Of besidePaths, those not among written.
std::vector<std::string> StalePaths(const std::vector<std::string>& besidePaths, const std::vector<std::string>& written);
// Whether a file could be saved under each of paths, as a save would find
// it: nothing when every one could, else the first failure, with the
// reason a save would have had (a name too long, a character the file
// system refuses, a folder in its place, a read-only file).
std::optional<WorkbookFailure> CheckBesidePaths(const std::vector<std::string>& paths);

class RowWorkbook {
public:
    // Discards when neither Commit nor Discard ran.
    virtual ~RowWorkbook() = default;

    // The name the workbook is saved under, UTF-8; where the name is only
    // settled by the save (the window's next free name), as asked before
    // Commit and as taken after it.
    virtual const std::string& Path() const = 0;
    // The texts of one row, as many as the header has; converted here.
    virtual std::optional<WorkbookFailure> AppendRow(std::span<const Text> cells) = 0;
    // Writes, syncs and verifies the whole file, then renames it onto Path().
    // Only a success leaves anything under Path(); a failure removes every
    // temporary file and leaves an earlier file of that name untouched.
    virtual std::optional<WorkbookFailure> Commit() = 0;
    // Removes every temporary file; nothing is saved.
    virtual void Discard() = 0;
    // Starts a further sheet named name (UTF-8) with header as its row 1; rows appended after it fill that sheet.
    // Sheets started this way come after the rows' own sheets (Sheet1, Sheet2, …).
    virtual std::optional<WorkbookFailure> StartSheet(const std::string& name, std::span<const Text> header) = 0;
    // A file saved beside the workbook, named as the workbook with its extension replaced by extension (".sha256"),
    // staged and synced with it and made visible with the workbook as one group at Commit; removed on failure/Discard.
    virtual std::optional<WorkbookFailure> AddCompanionFile(std::string_view extension, std::string contents) = 0;
};

// What each call on a workbook answers once it takes nothing more: the
// failure it met (every later call gets that again), or, committed or
// discarded, that it is closed. Nothing while it is open.
std::optional<WorkbookFailure> ClosedOrFailed(const std::string& path, const std::optional<WorkbookFailure>& failure,
                                              bool finished);

struct CreatedWorkbook {
    std::unique_ptr<RowWorkbook> workbook;  // null on failure
    WorkbookFailure failure;
};

// How a run gets its workbook once the scan has counted the files: the
// window program names one in its documents folder, the extractor writes
// where -o says (.xlsx or .csv).
class WorkbookMaker {
public:
    virtual ~WorkbookMaker() = default;
    virtual CreatedWorkbook Create(const WorkbookLayout& layout) = 0;
};

}  // namespace quillmere::sheet
