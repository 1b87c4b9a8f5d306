/*
 * Turns a catalogue file's bytes into entries and row problems. ParseCatalogue picks a reader by
 * the file's first bytes: xlsx, then xls, else CSV text decoded to UTF-8. Each reader yields
 * numbered rows of UTF-8 cells, which CatalogueFromRows then interprets. CatalogueFromRows finds
 * the header row by the archive number column's title and takes the page column from that same
 * row. It then walks the rows below, keeping each archive number once and recording each fault as
 * a CatalogueProblem. Only an unreadable file or a missing column sets the failure; every other
 * fault leaves a catalogue with its problems sorted by row.
 */
#include "acceptance/catalogue.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "acceptance/catalogue_csv.h"
#include "acceptance/catalogue_xls.h"
#include "acceptance/catalogue_xlsx.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {

namespace {

// U+3000 is three bytes in UTF-8, so it is matched as a substring, not as a single char.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::size_t kExcerptCharacters = 20;

// A header cell as it is compared: every ASCII white space and ideographic space taken out (档　号 is 档号).
std::string WithoutSpaces(std::string_view text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at).starts_with(kIdeographicSpace)) {
            at += kIdeographicSpace.size();
        } else if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
            ++at;
        } else {
            kept += text[at++];
        }
    }
    return kept;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "档号12" is 8 bytes but 4
// characters.
std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string Quoted(std::string_view utf8) { return "“" + Excerpt(utf8) + "”"; }

// A page count: a whole number, optionally followed by 页 or 张.
std::optional<std::int64_t> PageCount(std::string_view text) {
    // Only one unit is stripped, and only at the end. "12 页" becomes "12", while "12页页" leaves
    // "12页" and "页12" is unchanged, and both then fail to parse.
    for (const std::string_view unit : {std::string_view("页"), std::string_view("张")}) {
        if (text.ends_with(unit)) {
            text = TrimSpaces(text.substr(0, text.size() - unit.size()));
            break;
        }
    }
    std::int64_t count = -1;
    // The whole text must be digits. from_chars rejects a leading '+' or space, an overflow
    // returns an error, and trailing text leaves end short of the text's end; "-3" parses but is
    // refused by count < 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 0) return std::nullopt;
    return count;
}

std::string AtRow(int line) { return "（目录第" + std::to_string(line) + "行）"; }

// When a title appears in two cells, the first one wins; both sides are compared with all spaces
// removed.
std::optional<std::size_t> ColumnIndex(const std::vector<std::string>& cells, const std::string& wanted) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (WithoutSpaces(cells[i]) == wanted) return i;
    }
    return std::nullopt;
}

bool HoldsUnreadableBytes(std::string_view text) { return text.find(kUnreadableMark) != std::string_view::npos; }

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
    for (;;) {
        if (!text.empty() &&
            (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() &&
            (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    return text;
}

std::string Excerpt(std::string_view utf8) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) continue;
        // Only lead bytes are counted, and the cut falls at the 21st character's lead byte. A
        // 25-character text keeps its first 20 plus "…", while a 20-character text comes back
        // whole with no mark.
        if (characters++ == kExcerptCharacters) return std::string(utf8.substr(0, at)) + "…";
    }
    return std::string(utf8);
}

CatalogueReading CatalogueFromRows(const std::vector<CatalogueRow>& rows, const Text& archiveColumn,
                                   const Text& pagesColumn) {
    CatalogueReading reading;
    const std::string archiveTitle = WithoutSpaces(TextToUtf8(archiveColumn));
    const std::string pagesTitle = WithoutSpaces(TextToUtf8(pagesColumn));
    std::size_t header = 0;
    std::optional<std::size_t> archiveIndex;
    // After a match, the increment still runs before the condition stops the loop, so header ends
    // one past the header row. rows[header - 1] is therefore the header and the data starts at
    // rows[header]. With no rows, or no match in the first kHeaderSearchRows, archiveIndex stays
    // empty.
    for (; header < rows.size() && header < kHeaderSearchRows && !archiveIndex; ++header) {
        archiveIndex = ColumnIndex(rows[header].cells, archiveTitle);
    }
    if (!archiveIndex) {
        static_assert(kHeaderSearchRows == 10, "the message names the rows looked through");
        reading.failure = Message(MessagePattern("目录文件的前10行中没有“%s”列"), {Excerpt(archiveTitle)});
        return reading;
    }
    const CatalogueRow& headerRow = rows[header - 1];
    // The page column is looked for only in the archive column's header row.
    const std::optional<std::size_t> pagesIndex = ColumnIndex(headerRow.cells, pagesTitle);
    if (!pagesIndex) {
        reading.failure = Message(MessagePattern("目录文件第%s行（表头）没有“%s”列"),
                                  {std::to_string(headerRow.number), Excerpt(pagesTitle)});
        return reading;
    }

    Catalogue catalogue;
    std::map<std::string, std::size_t> entryOf;  // archive number to its entry
    std::map<std::string, bool> toldTwice;       // archive numbers whose first row is already told
    // Problems are appended in the order rows are walked. A duplicate's note for its first row is
    // added later, which is why they are sorted at the end.
    const auto problem = [&catalogue](int line, std::string_view archive, std::string requirement, std::string actual) {
        catalogue.problems.push_back({line, TextFromUtf8(archive), std::move(requirement), std::move(actual)});
    };
    for (std::size_t r = header; r < rows.size(); ++r) {
        const CatalogueRow& row = rows[r];
        // A row shorter than the header yields an empty cell instead of an out-of-range read.
        // Every value is trimmed of surrounding spaces.
        const auto cell = [&row](std::size_t index) {
            return index < row.cells.size() ? TrimSpaces(row.cells[index]) : std::string_view();
        };
        const std::string_view archive = cell(*archiveIndex);
        // Blank lines and rows such as totals have no archive number and are skipped without any
        // problem.
        if (archive.empty()) continue;
        // An over-long archive number is reported without the archive number, and the whole row is
        // dropped. No page, unreadable-byte or duplicate check follows for it.
        if (CharacterCount(archive) > kLongestCellText) {
            problem(row.number, {}, "档号不超过" + std::to_string(kLongestCellText) + "个字符" + AtRow(row.number),
                    std::to_string(CharacterCount(archive)) + "个字符：" + Quoted(archive));
            continue;
        }
        // A byte the file's encoding cannot read, in any cell: told once for the row, at its first such cell.
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (!HoldsUnreadableBytes(row.cells[c])) continue;
            // The column title comes from the header row; a cell past the header's width gets an
            // empty title.
            const std::string title = c < headerRow.cells.size() ? std::string(TrimSpaces(headerRow.cells[c])) : "";
            problem(row.number, archive,
                    "能按文件的编码读出（目录第" + std::to_string(row.number) + "行“" + Excerpt(title) + "”列）",
                    "含有无法识别的字节：" + Quoted(TrimSpaces(row.cells[c])));
            break;
        }
        const std::string_view pagesText = cell(*pagesIndex);
        const std::optional<std::int64_t> pages = PageCount(pagesText);
        // An unreadable page count is reported but does not drop the row: the entry is still added
        // below, with pages empty.
        if (!pages) {
            problem(row.number, archive, "页数为整数，可带“页”或“张”" + AtRow(row.number),
                    pagesText.empty() ? "空" : Quoted(pagesText));
        }
        // emplace leaves the map unchanged on a repeat, so at->second is the first row's entry.
        // Take archive A on rows 5, 9 and 12. Row 9 reports row 5 (与第9行重复) and itself, and row 12
        // reports only itself; both name row 5.
        const auto [at, added] = entryOf.emplace(std::string(archive), catalogue.entries.size());
        if (!added) {
            const CatalogueEntry& first = catalogue.entries[at->second];
            if (!toldTwice[at->first]) {
                toldTwice[at->first] = true;
                problem(first.line, archive, "档号在目录中只列一次" + AtRow(first.line),
                        "与第" + std::to_string(row.number) + "行重复");
            }
            problem(row.number, archive, "档号在目录中只列一次" + AtRow(row.number),
                    "与第" + std::to_string(first.line) + "行重复");
            continue;
        }
        catalogue.entries.push_back({TextFromUtf8(archive), pages, row.number});
    }
    // A stable sort by row puts the first row's duplicate note under that row and keeps each row's
    // problems in the order they were found.
    std::ranges::stable_sort(catalogue.problems, {}, &CatalogueProblem::line);
    reading.catalogue = std::move(catalogue);
    return reading;
}

CatalogueReading ParseCatalogue(std::string_view bytes, const Text& archiveColumn, const Text& pagesColumn) {
    CatalogueReading reading;
    std::vector<CatalogueRow> rows;
    // The zip signature is tested before the compound-document one. Bytes matching neither,
    // including empty input, are decoded as CSV text.
    if (LooksLikeXlsx(bytes)) {
        if (!ReadXlsxRows(bytes, rows, reading.failure)) return reading;
    } else if (LooksLikeXls(bytes)) {
        if (!ReadXlsRows(bytes, rows, reading.failure)) return reading;
    } else {
        const std::optional<std::string> text = CatalogueTextAsUtf8(bytes, reading.failure);
        if (!text) return reading;
        rows = CsvRows(*text);
    }
    return CatalogueFromRows(rows, archiveColumn, pagesColumn);
}

}  // namespace quillmere::acceptance
