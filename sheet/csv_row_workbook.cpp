/*
 * Writes rows as CSV files staged beside their destination. The first file holds the workbook
 * path's rows, and each StartSheet drains the current file and starts another, named from the
 * workbook's stem, "-", the sheet name and ".csv". Rows collect in a per-file buffer that is
 * written out once it reaches 256 KiB. Verify drains, syncs and reads back every file and
 * companion, and Save commits them all as one group that also removes stale beside paths. Any
 * failure goes through Fail, which stores it in failure_ and discards everything staged, after
 * which ClosedOrFailed refuses further calls.
 */
#include "sheet/csv_row_workbook.h"

#include <utility>

#include "runtime/text_encoding.h"
#include "sheet/companion_files.h"
#include "runtime/write_all.h"
#include "sheet/failure_reason.h"

namespace quillmere::sheet {

namespace {

// The UTF-8 byte order mark, placed once at the start of each file's buffer before its header.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kBufferSize = 256 * 1024;

// What a spreadsheet's CSV import takes for the start of a formula.
bool ReadsAsFormula(std::string_view text) {
    // Checks only the first character: "=SUM(A1)", "-5" and "@x" match; "a=b" does not.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view text) {
    const bool formula = ReadsAsFormula(text);
    // Plain text is copied as is; "a,b" becomes "a,b" in quotes, and "=1+1" becomes "'=1+1" in
    // quotes, with each inner quote doubled.
    if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    // A leading apostrophe makes a spreadsheet's CSV import keep the cell as text instead of running it.
    if (formula) out += '\'';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

CreatedWorkbook CsvRowWorkbook::Create(const std::string& path, const WorkbookLayout& layout) {
    // Checked before anything is staged, so a refusal leaves no file behind.
    if (layout.header.empty()) return {nullptr, {path, Message(MessagePattern("表头的列数无效"))}};
    std::unique_ptr<CsvRowWorkbook> workbook(new CsvRowWorkbook(path));
    if (auto failure = workbook->StartFile(path, layout.header)) return {nullptr, *failure};
    if (auto failure = CheckBesidePaths(BesidePaths(path, layout.besideThisRun, true))) {
        // The first file is already staged, so this failure goes through Fail to discard it.
        return {nullptr, workbook->Fail(*failure)};
    }
    workbook->besidePaths_ = BesidePaths(path, layout.besideAnyRun, true);
    return {std::move(workbook), {}};
}

CsvRowWorkbook::CsvRowWorkbook(std::string path) : path_(std::move(path)) {}

CsvRowWorkbook::~CsvRowWorkbook() { Discard(); }

std::optional<WorkbookFailure> CsvRowWorkbook::StartFile(std::string path, std::span<const Text> header) {
    SheetFile file;
    int error = 0;
    file.staged = StagedFile::Create(path, error);
    if (!file.staged.IsOpen()) return Fail({path, FailureReason(error)});
    file.path = std::move(path);
    file.columns = header.size();
    // Extra room beyond the drain threshold, because one row is appended in full before Drain
    // looks at the size.
    file.buffer.reserve(kBufferSize + 4096);
    file.buffer += kByteOrderMark;
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (column > 0) file.buffer += ',';
        AppendCsvField(file.buffer, TextToUtf8(header[column]));
    }
    file.buffer += "\r\n";
    files_.push_back(std::move(file));
    return std::nullopt;
}

std::optional<WorkbookFailure> CsvRowWorkbook::AppendRow(std::span<const Text> cells) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    SheetFile& file = files_.back();
    // Compared with the current file's own header, which differs from sheet to sheet.
    if (cells.size() != file.columns)
        return WorkbookFailure{path_, Message(MessagePattern("行的单元格数与表头的列数不同"))};
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0) file.buffer += ',';
        AppendCsvField(file.buffer, utf8_.Convert(cells[column]));
    }
    file.buffer += "\r\n";
    return Drain(file, false);
}

std::optional<WorkbookFailure> CsvRowWorkbook::StartSheet(const std::string& name, std::span<const Text> header) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    if (header.empty()) return WorkbookFailure{path_, Message(MessagePattern("表头的列数无效"))};
    // A slash would place the sheet's file in another folder, since CompanionPath appends the name
    // to the workbook's path.
    if (name.empty() || name.find('/') != std::string::npos)
        return WorkbookFailure{path_, Message(MessagePattern("工作表名“%s”无效"), {name})};
    // What the open file holds goes out now; it takes no more rows.
    if (auto failure = Drain(files_.back(), true)) return failure;
    return StartFile(CompanionPath(path_, "-" + name + ".csv"), header);
}

std::optional<WorkbookFailure> CsvRowWorkbook::AddCompanionFile(std::string_view extension, std::string contents) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    if (auto failure = companions_.Add(CompanionPath(path_, extension), contents)) return Fail(*failure);
    return std::nullopt;
}

std::optional<WorkbookFailure> CsvRowWorkbook::Drain(SheetFile& file, bool force) {
    // Forced drains write whatever is buffered; others wait until at least 256 KiB has gathered.
    if (file.buffer.empty() || (!force && file.buffer.size() < kBufferSize)) return std::nullopt;
    if (const int error = WriteAll(file.staged.Descriptor(), file.buffer); error != 0) {
        return Fail({file.path, FailureReason(error)});
    }
    // The bytes are recorded only after WriteAll wrote them all, so the read-back compares exactly
    // what reached the file.
    file.written.Add(file.buffer);
    file.buffer.clear();
    return std::nullopt;
}

std::optional<WorkbookFailure> CsvRowWorkbook::Verify() {
    for (SheetFile& file : files_) {
        if (auto failure = Drain(file, true)) return failure;
        if (const int error = file.staged.Sync(); error != 0) return Fail({file.path, FailureReason(error)});
        if (auto damage = ReadBackBytes(file.staged.Descriptor(), file.written)) return Fail({file.path, *damage});
    }
    if (auto failure = companions_.Verify()) return Fail(*failure);
    return std::nullopt;
}

std::optional<WorkbookFailure> CsvRowWorkbook::Commit() {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    const std::optional<WorkbookFailure> failure = Save();
    // Set whatever Save returned, so a second Commit is refused.
    finished_ = true;
    return failure;
}

std::optional<WorkbookFailure> CsvRowWorkbook::Save() {
    if (auto failure = Verify()) return failure;
    // The rows' file first: its folder is the one the group locks.
    std::vector<GroupMember> members{GroupMember{&files_.front().staged, path_}};
    // Every path this save writes, so that StalePaths does not list any of them for removal.
    std::vector<std::string> written = companions_.Paths();
    for (std::size_t index = 1; index < files_.size(); ++index) {
        members.push_back(GroupMember{&files_[index].staged, files_[index].path});
        written.push_back(files_[index].path);
    }
    for (const GroupMember& member : companions_.GroupMembers()) members.push_back(member);
    const std::optional<WorkbookFailure> failure = CommitGroup(members, StalePaths(besidePaths_, written));
    // The group commit has already committed or discarded each companion; this only empties the
    // list of pointers into it.
    companions_.Discard();
    if (failure) return Fail(*failure);
    return std::nullopt;
}

WorkbookFailure CsvRowWorkbook::Fail(WorkbookFailure failure) {
    failure_ = std::move(failure);
    Discard();
    // Discard has also set finished_, so later calls get this failure back from ClosedOrFailed.
    return *failure_;
}

void CsvRowWorkbook::Discard() {
    for (SheetFile& file : files_) {
        file.staged.Discard();
        // Cleared so that a later Drain finds nothing to write to a discarded file.
        file.buffer.clear();
    }
    companions_.Discard();
    finished_ = true;
}

}  // namespace quillmere::sheet
