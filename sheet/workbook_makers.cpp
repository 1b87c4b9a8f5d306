/*
 * Chooses the workbook writer from the output path's extension, matched without regard to ASCII
 * case, and creates workbooks either at a given path or, as xlsx, under the first free name
 * derived from a stem.
 */
#include "sheet/workbook_makers.h"

#include <algorithm>
#include <cctype>

#include "runtime/path_parts.h"
#include "sheet/csv_row_workbook.h"
#include "sheet/failure_reason.h"
#include "sheet/xlsx_row_workbook.h"

namespace quillmere::sheet {

namespace {

// Folds each byte through tolower, so only ASCII letters match across case: "REPORT.XLSX" ends
// with ".xlsx", but a non-ASCII letter must match exactly.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

std::optional<OutputKind> OutputKindOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    // A name that is nothing but the extension (".xlsx") is a hidden file
    // without one.
    if (name.size() > 5 && EndsWithIgnoringCase(name, ".xlsx")) return OutputKind::kXlsx;
    // "a.csv" is five bytes and passes; ".csv" alone is four and does not.
    if (name.size() > 4 && EndsWithIgnoringCase(name, ".csv")) return OutputKind::kCsv;
    return std::nullopt;
}

CreatedWorkbook CreateRowWorkbook(const std::string& path, const WorkbookLayout& layout) {
    const std::optional<OutputKind> kind = OutputKindOf(path);
    // Any other extension, or none, yields no workbook and a message tied to the path.
    if (!kind) return {nullptr, {path, Message(MessagePattern("输出文件的扩展名必须是 .xlsx 或 .csv"))}};
    return *kind == OutputKind::kCsv ? CsvRowWorkbook::Create(path, layout) : XlsxRowWorkbook::Create(path, layout);
}

CreatedWorkbook CreateWorkbookUnderFreshName(const std::string& stem, const WorkbookLayout& layout) {
    // Fresh names are always xlsx; with kTakeNextFree an existing stem.xlsx leads to stem-2.xlsx
    // and onward.
    return XlsxRowWorkbook::Create(stem + ".xlsx", layout, OnExistingFile::kTakeNextFree);
}

}  // namespace quillmere::sheet
