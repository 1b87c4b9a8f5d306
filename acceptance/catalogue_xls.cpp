/*
 * Reads the first sheet of an .xls workbook into CatalogueRows. The bytes are copied into an
 * anonymous in-memory file, which libfreexl opens by its /proc path. Integer cells become digits,
 * and doubles go through ShortestText and then NumberAsShown, so they match what the .xlsx reader
 * gives. Text and date cells keep the text libfreexl returns.
 */
#include "acceptance/catalogue_xls.h"

#include <freexl.h>
#include <sys/mman.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "acceptance/catalogue_xlsx.h"
#include "runtime/file_descriptor.h"
#include "runtime/write_all.h"

namespace quillmere::acceptance {

namespace {

struct XlsCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using XlsHandle = std::unique_ptr<const void, XlsCloser>;

// The shortest text in the C locale's form that reads back as the number,
// as floating-point to_chars writes it (libstdc++ 10 has none).
std::string ShortestText(double number) {
    std::string text;
    // Tries 1 to 17 significant digits until the text reads back equal. For 12, one digit gives
    // "1e+01", which reads back as 10, so two digits give "12". Seventeen digits round-trip any
    // finite double; when none matches, the 17-digit text is kept.
    for (int digits = 1; digits <= 17; ++digits) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(digits);
        out << number;
        text = out.str();
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        double back = 0;
        if (in >> back && back == number) break;
    }
    return text;
}

// A number as a General cell shows it, through the same rule as an .xlsx cell's.
std::string DoubleAsShown(double number) { return NumberAsShown(ShortestText(number)); }

}  // namespace

bool LooksLikeXls(std::string_view bytes) { return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

bool ReadXlsRows(std::string_view bytes, std::vector<CatalogueRow>& rows, Message& failure) {
    // libfreexl opens a path only: the bytes go to an anonymous file that
    // vanishes with its descriptor, named through /proc.
    const FileDescriptor file(memfd_create("quillmere-catalogue", MFD_CLOEXEC));
    if (!file.valid() || WriteAll(file.get(), bytes) != 0) {
        failure = Message(MessagePattern("目录文件无法暂存以读取"), {});
        return false;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file.get());
    const void* opened = nullptr;
    const int status = freexl_open(path.c_str(), &opened);
    // unique_ptr calls freexl_close only for a non-null handle, so a failed open closes nothing.
    // workbook is declared after file and is destroyed first, so the workbook is closed before its
    // descriptor.
    const XlsHandle workbook(opened);
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (status != FREEXL_OK || freexl_select_active_worksheet(opened, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(opened, &rowCount, &columnCount) != FREEXL_OK) {
        failure = Message(MessagePattern("目录文件不是能读取的Excel 97-2003工作簿（libfreexl错误%s）"),
                          {std::to_string(status != FREEXL_OK ? status : -1)});
        return false;
    }
    rows.clear();
    for (unsigned int r = 0; r < rowCount; ++r) {
        // Rows are numbered from 1 and each gets columnCount cells. A cell libfreexl cannot read,
        // or one of any other type, stays empty.
        CatalogueRow row{static_cast<int>(r + 1), std::vector<std::string>(columnCount)};
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell{};
            if (freexl_get_cell_value(opened, r, c, &cell) != FREEXL_OK) continue;
            switch (cell.type) {
                case FREEXL_CELL_INT: row.cells[c] = std::to_string(cell.value.int_value); break;
                case FREEXL_CELL_DOUBLE: row.cells[c] = DoubleAsShown(cell.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value != nullptr) row.cells[c] = cell.value.text_value;
                    break;
                default: break;
            }
        }
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace quillmere::acceptance
