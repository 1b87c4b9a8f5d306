#pragma once
// The catalogue an archive delivers with its scans: one row per archive
// number with its page count, in a CSV file or the first sheet of an Excel
// workbook, often under a title row. What the catalogue gets wrong (a page
// count that is not one, an archive number listed twice, a value too long
// for a cell, bytes that cannot be read) is told as a problem at its row;
// only a file that cannot be read or has no archive number column is
// refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acceptance/catalogue_table.h"
#include "runtime/message.h"
#include "runtime/text.h"

namespace quillmere::acceptance {

struct CatalogueEntry {
    Text archiveNumber;                 // surrounding spaces removed
    std::optional<std::int64_t> pages;  // none when the row's count cannot be read (a problem says so)
    int line = 0;                       // the entry's row in the file, for messages
};

// Something a row of the catalogue gets wrong; the report lists it as 目录数据.
struct CatalogueProblem {
    int line = 0;
    Text archiveNumber;       // the row's, when it has one
    std::string requirement;  // UTF-8: what the row should hold, and where
    std::string actual;       // UTF-8: what it holds, quoted at most as a short excerpt
};

struct Catalogue {
    std::vector<CatalogueEntry> entries;     // in file order, each archive number once
    std::vector<CatalogueProblem> problems;  // by row
};

struct CatalogueReading {
    std::optional<Catalogue> catalogue;
    Message failure;  // Chinese: the file cannot be read, or which column it lacks
};

// The most characters a spreadsheet cell holds.
inline constexpr std::size_t kLongestCellText = 32767;
// Rows above the header that are looked through for it (a title, a note).
inline constexpr std::size_t kHeaderSearchRows = 10;

// A catalogue file's bytes, in whichever form it has: an .xlsx workbook or
// an .xls one (known by their first bytes), else CSV text.
CatalogueReading ParseCatalogue(std::string_view bytes, const Text& archiveColumn, const Text& pagesColumn);

// The catalogue a table of rows holds. The header row is the first of the
// first ten that has the archive number column's title once spaces (ASCII
// and U+3000) are taken out of every cell; rows whose archive number is
// empty (blank lines, a 合计 row) are skipped. A page count is a whole
// number, optionally followed by 页 or 张.
CatalogueReading CatalogueFromRows(const std::vector<CatalogueRow>& rows, const Text& archiveColumn,
                                   const Text& pagesColumn);

// Removes ASCII white space and the ideographic space around a UTF-8 text.
std::string_view TrimSpaces(std::string_view text);

// At most the first 20 characters of a UTF-8 text, "…" marking the cut.
std::string Excerpt(std::string_view utf8);

}  // namespace quillmere::acceptance
