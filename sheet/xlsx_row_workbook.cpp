/*
 * Streams an .xlsx workbook row by row into a staged file: each sheet is one zip entry whose XML
 * builds up in pending_ and goes to the ZipStream in pieces. A Table holds the header, column
 * names and widths that all of its sheets share. StartTable, then StartTableSheet, opens a sheet;
 * AppendRow fills it; FinishSheet closes it. Rows wait in memory until Flush can put the sheet
 * head, with the measured column widths, ahead of them. Save adds the fixed parts, reads the zip
 * back, and commits the workbook together with its companion files. Any failure goes through Fail,
 * which discards everything, so later calls are refused.
 */
#include "sheet/xlsx_row_workbook.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <utility>

#include "runtime/display_width.h"
#include "runtime/text_encoding.h"
#include "sheet/failure_reason.h"
#include "sheet/zip_read_back.h"

namespace quillmere::sheet {

namespace {

// Column widths, in characters of the default font: room for the header's
// filter button, a margin on either side, and a cap so that one long file
// name does not push the other columns off the screen.
constexpr double kHeaderButtonWidth = 3;
constexpr double kMargin = 2;
constexpr double kNarrowestColumn = 8;
constexpr double kWidestColumn = 60;

// A full .xlsx sheet has 16384 columns.
constexpr std::size_t kMostColumns = 16384;

// The fastest deflate: the sheet XML is repetitive enough that the higher
// levels buy little size for several times the time.
constexpr int kCompressionLevel = 1;
// Sheet XML handed to the zip in pieces of about this size.
constexpr std::size_t kFlushSize = 256 * 1024;

// Style index used for header cells; data cells are written with style 0.
constexpr int kHeaderStyle = 1;

// Excel refuses a sheet name that is empty, longer than 31 characters, or
// holds one of these; we name our own sheets, so this guards a caller's
// mistake.
bool IsSheetName(std::string_view name) {
    if (name.empty() || name.find_first_of("[]:*?/\\") != std::string_view::npos) return false;
    std::size_t characters = 0;
    // Counts every byte that is not a UTF-8 continuation byte, so the limit of 31 is in
    // characters, not bytes: a three-byte character adds one.
    for (const char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters <= 31;
}

std::vector<std::string> Utf8Texts(std::span<const Text> texts) {
    std::vector<std::string> utf8;
    for (const Text& text : texts) utf8.push_back(TextToUtf8(text));
    return utf8;
}

}  // namespace

CreatedWorkbook XlsxRowWorkbook::Create(const std::string& path, const WorkbookLayout& layout,
                                        OnExistingFile onExisting) {
    // A header must have between 1 and 16384 columns; anything else is refused before any file is
    // staged.
    if (layout.header.empty() || layout.header.size() > kMostColumns) {
        return {nullptr, {path, Message(MessagePattern("表头的列数无效"))}};
    }
    std::unique_ptr<XlsxRowWorkbook> workbook(new XlsxRowWorkbook(path, layout.rowsPerSheet));
    workbook->onExisting_ = onExisting;
    int error = 0;
    workbook->staged_ = StagedFile::Create(path, error, onExisting);
    if (!workbook->staged_.IsOpen()) return {nullptr, workbook->Fail(FailureReason(error))};
    if (auto failure = CheckBesidePaths(BesidePaths(path, layout.besideThisRun, false))) {
        return {nullptr, workbook->FailWith(*failure)};
    }
    // A fresh name holds nothing an earlier run left beside it.
    if (onExisting == OnExistingFile::kReplace) {
        // Only kReplace records the files any earlier run left beside the path, so that Save can
        // remove them as stale. With kTakeNextFree the list stays empty.
        workbook->besidePaths_ = BesidePaths(path, layout.besideAnyRun, false);
    }
    workbook->zip_ = std::make_unique<ZipStream>(workbook->staged_.Descriptor(), kCompressionLevel);
    // The run's own table is numbered, so its sheets are named "Sheet1", "Sheet2", and so on.
    if (auto failure = workbook->StartTable(Table{"Sheet", true, Utf8Texts(layout.header), {}, {}, 0, 0})) {
        return {nullptr, *failure};
    }
    return {std::move(workbook), {}};
}

XlsxRowWorkbook::XlsxRowWorkbook(std::string path, std::int64_t rowsPerSheet)
    : path_(std::move(path)), rowsPerSheet_(std::clamp<std::int64_t>(rowsPerSheet, 2, kSheetRowLimit)) {}

XlsxRowWorkbook::~XlsxRowWorkbook() { Discard(); }

std::optional<WorkbookFailure> XlsxRowWorkbook::StartTable(Table table) {
    // Tries each title against a throwaway string. StartTableSheet can then write the header row
    // without checking the result, because a title too long for a cell is caught here.
    for (const std::string& title : table.header) {
        std::string probe;
        if (!AppendXlsxTextCell(probe, "A1", title, kHeaderStyle)) return Fail(Message(MessagePattern("无法写入表头")));
    }
    table.columnNames.clear();
    table.widths.clear();
    for (std::size_t column = 0; column < table.header.size(); ++column) {
        table.columnNames.push_back(XlsxColumnName(column));
        // Widths start at the titles' display widths. The first kRowsMeasured data rows can only
        // widen them.
        table.widths.push_back(DisplayWidth(table.header[column]));
    }
    table_ = std::move(table);
    return StartTableSheet();
}

template <typename CellText>
bool XlsxRowWorkbook::AppendRowXml(std::size_t columns, CellText cellText, int style) {
    // Remembers where this row starts, so that a cell that is too long can cut the partly written
    // row back off.
    const std::size_t rowStart = pending_.size();
    const std::int64_t row = sheets_.back().rows + 1;
    char number[24];
    // A 24-byte buffer holds any int64 in decimal, which is at most 19 digits plus a sign.
    const auto end = std::to_chars(number, number + sizeof number, row).ptr;
    const std::string_view rowNumber(number, static_cast<std::size_t>(end - number));
    pending_ += "<row r=\"";
    pending_ += rowNumber;
    pending_ += "\">";
    std::string reference;
    for (std::size_t column = 0; column < columns; ++column) {
        reference.assign(table_.columnNames[column]);
        // Cell reference is column name plus row number; for example, column 1 of row 12 gives
        // "B12".
        reference += rowNumber;
        if (!AppendXlsxTextCell(pending_, reference, cellText(column), style)) {
            pending_.resize(rowStart);
            return false;
        }
    }
    pending_ += "</row>";
    // The sheet's row count rises only once the whole row is in pending_.
    ++sheets_.back().rows;
    return true;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::StartTableSheet() {
    ++table_.sheets;
    // A numbered table always gets a suffix. A named one gets a suffix only from its second sheet
    // on: "Costs", then "Costs2".
    std::string name = table_.numbered || table_.sheets > 1 ? table_.name + std::to_string(table_.sheets) : table_.name;
    for (const XlsxSheetFacts& sheet : sheets_) {
        if (sheet.name == name) return Fail(Message(MessagePattern("工作表名“%s”重复"), {name}));
    }
    sheets_.push_back(XlsxSheetFacts{std::move(name), 0, table_.header.size()});
    headWritten_ = false;
    pending_.clear();
    // The dimension comes before the rows, which are not known yet: it goes
    // out with the header row's range and is put right when the sheet ends.
    int error = zip_->StartEntry("xl/worksheets/sheet" + std::to_string(sheets_.size()) + ".xml");
    // The placeholder dimension covers the header row only. FinishSheet later patches it at offset
    // XlsxSheetOpening().size() with the final row count.
    if (error == 0) error = zip_->WritePatchable(XlsxSheetOpening() + XlsxDimension(1, table_.header.size()));
    if (error != 0) return Fail(FailureReason(error));
    // The titles' lengths were checked by StartTable.
    AppendRowXml(table_.header.size(), [this](std::size_t column) { return table_.header[column]; }, kHeaderStyle);
    // A table's later sheets take the widths its first one settled.
    return table_.sheets > 1 ? Flush(true) : std::nullopt;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::Flush(bool widthsFinal) {
    if (!headWritten_) {
        // While widths may still change, nothing is written, because the head carrying the column
        // widths must come before every row in the entry.
        if (!widthsFinal) return std::nullopt;
        std::vector<double> widths;
        for (const std::size_t width : table_.widths) {
            // Each width adds the margin and the filter-button room, then is kept within 8 to 60.
            // A title of width 4 gives 9, width 1 gives 8, and width 100 gives 60.
            widths.push_back(std::clamp(static_cast<double>(width) + kMargin + kHeaderButtonWidth, kNarrowestColumn,
                                        kWidestColumn));
        }
        // The head goes in front of the rows already held. It is told whether this is the
        // workbook's first sheet.
        pending_.insert(0, XlsxSheetHead(sheets_.size() == 1, widths));
        headWritten_ = true;
    }
    if (const int error = zip_->Write(pending_)) return Fail(FailureReason(error));
    pending_.clear();
    return std::nullopt;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::FinishSheet() {
    // Closing a sheet always settles its widths, so a sheet with fewer than kRowsMeasured rows
    // still gets its head written here.
    if (auto failure = Flush(true)) return failure;
    const XlsxSheetFacts& sheet = sheets_.back();
    int error = zip_->Patch(XlsxSheetOpening().size(), XlsxDimension(sheet.rows, sheet.columns));
    if (error == 0) error = zip_->Write(XlsxSheetTail(sheet.rows, sheet.columns));
    if (error == 0) error = zip_->FinishEntry();
    if (error != 0) return Fail(FailureReason(error));
    return std::nullopt;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::AppendRow(std::span<const Text> cells) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    if (cells.size() != table_.header.size())
        return WorkbookFailure{path_, Message(MessagePattern("行的单元格数与表头的列数不同"))};
    // A full sheet (rowsPerSheet rows, header included) is closed, and the same table continues on
    // a new sheet before this row is added.
    if (sheets_.back().rows == rowsPerSheet_) {
        if (auto failure = FinishSheet()) return failure;
        if (auto failure = StartTableSheet()) return failure;
    }
    // Decided once per row, so every cell of the row is either measured or not, and rowsMeasured
    // rises by one per row.
    const bool measured = table_.rowsMeasured < kRowsMeasured;
    const auto cellText = [&](std::size_t column) {
        const std::string_view utf8 = utf8_.Convert(cells[column]);
        if (measured) table_.widths[column] = std::max(table_.widths[column], DisplayWidth(utf8));
        return utf8;
    };
    // A cell that is too long fails the whole workbook, not just this row.
    if (!AppendRowXml(cells.size(), cellText, 0)) return Fail(Message(MessagePattern("单元格文本超过 32767 个字符")));
    if (measured) ++table_.rowsMeasured;
    // Flushes when pending_ reaches about 256 KiB, or as soon as the last measured row settles the
    // widths. Before that, Flush(false) writes nothing, so pending_ keeps growing.
    if (pending_.size() >= kFlushSize || (!headWritten_ && table_.rowsMeasured == kRowsMeasured)) {
        return Flush(table_.rowsMeasured == kRowsMeasured);
    }
    return std::nullopt;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::StartSheet(const std::string& name, std::span<const Text> header) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    // Header and name are checked before FinishSheet, so a refused call leaves the open sheet
    // untouched and writable.
    if (header.empty() || header.size() > kMostColumns)
        return WorkbookFailure{path_, Message(MessagePattern("表头的列数无效"))};
    if (!IsSheetName(name)) return WorkbookFailure{path_, Message(MessagePattern("工作表名“%s”无效"), {name})};
    if (auto failure = FinishSheet()) return failure;
    return StartTable(Table{name, false, Utf8Texts(header), {}, {}, 0, 0});
}

std::optional<WorkbookFailure> XlsxRowWorkbook::AddCompanionFile(std::string_view extension, std::string contents) {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    if (auto failure = companions_.Add(CompanionPath(path_, extension), contents)) return FailWith(*failure);
    return std::nullopt;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::Commit() {
    if (auto refused = ClosedOrFailed(path_, failure_, finished_)) return refused;
    const std::optional<WorkbookFailure> failure = Save();
    // Marked finished even on success, so any later call is refused. On failure, Fail has already
    // discarded everything.
    finished_ = true;
    return failure;
}

std::optional<WorkbookFailure> XlsxRowWorkbook::Save() {
    if (auto failure = FinishSheet()) return failure;
    const auto part = [this](const std::string& name, std::string_view xml) {
        int error = zip_->StartEntry(name);
        if (error == 0) error = zip_->Write(xml);
        if (error == 0) error = zip_->FinishEntry();
        return error;
    };
    int error = part("xl/workbook.xml", XlsxWorkbookPart(sheets_));
    if (error == 0) error = part("xl/_rels/workbook.xml.rels", XlsxWorkbookRelationships(sheets_.size()));
    if (error == 0) error = part("xl/styles.xml", XlsxStyles());
    if (error == 0) error = part("xl/theme/theme1.xml", XlsxTheme());
    if (error == 0) error = part("docProps/core.xml", XlsxCoreProperties(std::time(nullptr)));
    if (error == 0) error = part("docProps/app.xml", XlsxAppProperties(sheets_));
    if (error == 0) error = part("_rels/.rels", XlsxRootRelationships());
    if (error == 0) error = part("[Content_Types].xml", XlsxContentTypes(sheets_.size()));
    if (error == 0) error = zip_->Finish();
    if (error != 0) return Fail(FailureReason(error));
    // Syncs the file to storage, then reads it back; the file is not committed unless it holds
    // exactly the bytes written.
    if (const int synced = staged_.Sync(); synced != 0) return Fail(FailureReason(synced));
    if (auto damage = ReadBackZip(staged_.Descriptor(), zip_->Written())) return Fail(*damage);
    if (auto failure = companions_.Verify()) return FailWith(*failure);
    if (onExisting_ == OnExistingFile::kTakeNextFree) {
        // The name is only settled by the workbook's own rename, onto a
        // name nothing held; the companions follow it under that name as a
        // group, and a failure of theirs frees the workbook's name again.
        const std::string asked = path_;
        // The rename picks the free name, and path_ takes it before the companions are moved to
        // follow it.
        if (const int renamed = staged_.Commit(); renamed != 0) return Fail(FailureReason(renamed));
        path_ = staged_.Destination();
        std::optional<WorkbookFailure> failure = companions_.Follow(asked, path_);
        if (!failure) failure = CommitGroup(companions_.GroupMembers(), {});
        companions_.Discard();
        if (failure) {
            ::unlink(path_.c_str());
            path_ = asked;
            return FailWith(*failure);
        }
        return std::nullopt;
    }
    // Under kReplace, the workbook, its companions and the removal of stale beside-files are
    // committed as one group.
    std::vector<GroupMember> members{GroupMember{&staged_, path_}};
    for (const GroupMember& member : companions_.GroupMembers()) members.push_back(member);
    const std::vector<std::string> stale = StalePaths(besidePaths_, companions_.Paths());
    const std::optional<WorkbookFailure> failure = CommitGroup(members, stale);
    companions_.Discard();
    if (failure) return FailWith(*failure);
    return std::nullopt;
}

WorkbookFailure XlsxRowWorkbook::Fail(Message reason) { return FailWith(WorkbookFailure{path_, std::move(reason)}); }

WorkbookFailure XlsxRowWorkbook::FailWith(WorkbookFailure failure) {
    // Records the failure, then discards. Discard sets finished_, so every later public call
    // returns a refusal instead of writing.
    failure_ = std::move(failure);
    Discard();
    return *failure_;
}

void XlsxRowWorkbook::Discard() {
    // The zip stream is dropped before the staged file it writes into is discarded.
    zip_.reset();
    staged_.Discard();
    companions_.Discard();
    finished_ = true;
}

}  // namespace quillmere::sheet
