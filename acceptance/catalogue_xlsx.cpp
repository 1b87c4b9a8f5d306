/*
 * Reads the first sheet of an .xlsx workbook from memory. minizip opens the zip through I/O hooks
 * over a MemoryFile, ReadPart extracts single parts under a size cap, and expat parses each XML
 * part into a small handler object. The path goes from workbook.xml (the first sheet's
 * relationship id) to workbook.xml.rels (that id's target), then to the optional shared strings,
 * then to the sheet. SheetRows turns the sheet's cells into numbered CatalogueRows. NumberAsShown
 * renders numeric cells and is shared with the .xls reader.
 */
#include "acceptance/catalogue_xlsx.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace quillmere::acceptance {

namespace {

// A part larger than this is not a catalogue's (a zip bomb, or not a catalogue).
constexpr std::uint64_t kLargestPart = 512ull << 20;

// ---- the zip archive, read from memory through minizip's I/O hooks ----

struct MemoryFile {
    std::string_view bytes;
    // SeekMemory moves position at most to bytes.size(), and ReadMemory never advances it past the
    // bytes left.
    std::uint64_t position = 0;
};

// The returned opaque is handed to every other hook as stream, so each hook works on the
// MemoryFile given in io; the file name is ignored.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& file = *static_cast<MemoryFile*>(stream);
    // left is clamped at zero, so a read at or past the end copies nothing and returns 0.
    const std::uint64_t left = file.bytes.size() - std::min<std::uint64_t>(file.position, file.bytes.size());
    const auto count = static_cast<uLong>(std::min<std::uint64_t>(size, left));
    std::copy_n(file.bytes.data() + file.position, count, static_cast<char*>(buffer));
    file.position += count;
    return count;
}

// The archive is only read; any write reports zero bytes written.
uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& file = *static_cast<MemoryFile*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file.position;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = file.bytes.size();
    // A seek past the end is refused with -1 and leaves the position unchanged; any origin other
    // than CUR or END counts from 0.
    if (base + offset > file.bytes.size()) return -1;
    file.position = base + offset;
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK NoError(voidpf, voidpf) { return 0; }

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The part's bytes, or nullopt when the archive does not hold it whole.
std::optional<std::string> ReadPart(unzFile zip, const std::string& name) {
    // The final 1 asks for a case-sensitive name match.
    if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return std::nullopt;
    // The declared size is checked first, and the bytes actually inflated are checked again below,
    // since the two can differ.
    if (info.uncompressed_size > kLargestPart || unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
    std::string part;
    char buffer[65536];
    int got = 0;
    // unzReadCurrentFile returns 0 at the part's end and a negative value on error. whole holds
    // only when the part ended normally within the cap.
    while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        part.append(buffer, static_cast<std::size_t>(got));
        if (part.size() > kLargestPart) break;
    }
    const bool whole = got == 0 && part.size() <= kLargestPart;
    if (unzCloseCurrentFile(zip) != UNZ_OK || !whole) return std::nullopt;
    return part;
}

// ---- the XML parts, read with expat ----

// An element's name without its namespace prefix (x:row is row).
std::string_view LocalName(const XML_Char* name) {
    const std::string_view full(name);
    const std::size_t colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

const char* Attribute(const XML_Char** attributes, std::string_view wanted) {
    // expat passes attributes as name and value pairs that end at a null name. Names are matched
    // by their local part, so r:id matches "id".
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (LocalName(attributes[i]) == wanted) return attributes[i + 1];
    }
    return nullptr;
}

// Runs a handler object's Start, End and Text over a part; false when the XML is broken.
template <typename Handler>
bool ParseXml(const std::string& xml, Handler& handler) {
    // The lambdas capture nothing, so they convert to the plain function pointers expat takes;
    // user is the handler registered just before.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) return false;
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(
        parser.get(),
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            static_cast<Handler*>(user)->Start(LocalName(name), attributes);
        },
        [](void* user, const XML_Char* name) { static_cast<Handler*>(user)->End(LocalName(name)); });
    XML_SetCharacterDataHandler(parser.get(), [](void* user, const XML_Char* text, int length) {
        static_cast<Handler*>(user)->Text(std::string_view(text, static_cast<std::size_t>(length)));
    });
    // The whole part is parsed in one call as the final chunk. The int cast holds because ReadPart
    // caps parts at 512 MiB, which is below INT_MAX.
    return XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
}

// workbook.xml: the relationship id of the first sheet.
struct FirstSheet {
    std::string id;
    void Start(std::string_view name, const XML_Char** attributes) {
        // Only the first <sheet> element with an id is used; later ones leave id as it is.
        if (name != "sheet" || !id.empty()) return;
        if (const char* value = Attribute(attributes, "id")) id = value;
    }
    void End(std::string_view) {}
    void Text(std::string_view) {}
};

// workbook.xml.rels: where a relationship points.
struct RelationshipTarget {
    std::string id;
    std::string target;
    void Start(std::string_view name, const XML_Char** attributes) {
        if (name != "Relationship") return;
        const char* relationship = Attribute(attributes, "Id");
        const char* pointsTo = Attribute(attributes, "Target");
        // The Id must equal the sheet's id exactly; if several relationships match, the last
        // target stays.
        if (relationship != nullptr && pointsTo != nullptr && id == relationship) target = pointsTo;
    }
    void End(std::string_view) {}
    void Text(std::string_view) {}
};

// sharedStrings.xml: each <si>'s text, its runs joined, phonetic hints left out.
struct SharedStrings {
    std::vector<std::string> strings;
    bool inText = false;
    // phonetic counts the rPh elements currently open, so the <t> text inside phonetic hints adds
    // nothing.
    int phonetic = 0;
    void Start(std::string_view name, const XML_Char**) {
        // Each <si> opens a new string, so position n in strings is the shared index n that cells
        // refer to.
        if (name == "si") strings.emplace_back();
        if (name == "rPh") ++phonetic;
        if (name == "t") inText = true;
    }
    void End(std::string_view name) {
        if (name == "rPh") --phonetic;
        if (name == "t") inText = false;
    }
    void Text(std::string_view text) {
        // Text before the first <si> is dropped rather than written to a missing entry.
        if (inText && phonetic == 0 && !strings.empty()) strings.back() += text;
    }
};

// The column of a cell reference ("C12" is 2).
std::optional<std::size_t> ColumnOf(std::string_view reference) {
    // Only upper-case letters count, and the row digits end the loop. "AA1" gives 1×26+1 = 27, so
    // column 26. More than three letters, or no leading letter at all, gives nullopt.
    std::size_t column = 0;
    std::size_t letters = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
        if (++letters > 3) return std::nullopt;
    }
    if (letters == 0) return std::nullopt;
    return column - 1;
}

// The sheet's cells, row by row.
struct SheetRows {
    const std::vector<std::string>* shared = nullptr;
    std::vector<CatalogueRow> rows;
    std::string type;  // the cell's t attribute
    std::size_t column = 0;
    std::string value;
    bool inValue = false;
    bool broken = false;

    void Start(std::string_view name, const XML_Char** attributes) {
        if (name == "row") {
            const char* number = Attribute(attributes, "r");
            // A row without r, or with an r that from_chars cannot read (which leaves row
            // unchanged), is numbered one past the previous row, starting at 1.
            int row = rows.empty() ? 1 : rows.back().number + 1;
            if (number != nullptr) std::from_chars(number, number + std::strlen(number), row);
            rows.push_back({row, {}});
        } else if (name == "c" && !rows.empty()) {
            const char* reference = Attribute(attributes, "r");
            const char* cellType = Attribute(attributes, "t");
            // A cell without t is taken as numeric.
            type = cellType != nullptr ? cellType : "n";
            const std::optional<std::size_t> at =
                reference != nullptr ? ColumnOf(reference) : std::optional<std::size_t>(rows.back().cells.size());
            // A bad reference marks the whole sheet broken; column 0 is used only so that parsing
            // can go on.
            if (!at) broken = true;
            column = at.value_or(0);
            value.clear();
        } else if (name == "v" || name == "t") {
            inValue = true;
        }
    }
    void End(std::string_view name) {
        if (name == "v" || name == "t") {
            inValue = false;
        } else if (name == "c" && !rows.empty()) {
            std::vector<std::string>& cells = rows.back().cells;
            // Cells may skip columns, and resize fills the gaps with empty strings so that
            // cells[n] stays column n.
            if (cells.size() <= column) cells.resize(column + 1);
            cells[column] = CellText();
        }
    }
    void Text(std::string_view text) {
        if (inValue) value += text;
    }
    std::string CellText() {
        // A shared-string cell holds an index, and a non-numeric value or an index past the list
        // marks the sheet broken. Without a sharedStrings part the list is empty, so any s cell is
        // broken.
        if (type == "s") {
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
            if (error != std::errc() || index >= shared->size()) {
                broken = true;
                return {};
            }
            return (*shared)[index];
        }
        if (type == "n") return NumberAsShown(value);
        // Booleans are stored as 0 or 1; anything other than "1" shows as FALSE.
        if (type == "b") return value == "1" ? "TRUE" : "FALSE";
        return value;  // str, inlineStr, e
    }
};

// "xl/worksheets/sheet1.xml" from the workbook's relationship target.
std::string PartPath(const std::string& target) {
    // "/xl/worksheets/sheet1.xml" loses its slash and "worksheets/sheet1.xml" gains xl/, so both
    // give xl/worksheets/sheet1.xml.
    if (target.starts_with("/")) return target.substr(1);
    return "xl/" + target;
}

}  // namespace

bool LooksLikeXlsx(std::string_view bytes) { return bytes.starts_with("PK\x03\x04"); }

namespace {

// The whole text as a number in the C locale's form, as from_chars reads it
// (libstdc++ 10 has no floating-point from_chars): no leading space or '+'.
std::optional<double> WholeNumber(std::string_view text) {
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double number = 0;
    // peek must reach the end of input, so trailing text such as "12abc" or "12 " leaves the value
    // non-numeric.
    if (!(in >> number) || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return number;
}

}  // namespace

std::string NumberAsShown(std::string_view stored) {
    const std::optional<double> parsed = WholeNumber(stored);
    if (!parsed) return std::string(stored);
    const double number = *parsed;
    // Only whole values below 1e15 in magnitude become bare digits. "5.0" and "5E0" give "5",
    // while "2.5", "1E+20" and "ABC" come back as stored.
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<long long>(number));
    }
    return std::string(stored);
}

bool ReadXlsxRows(std::string_view bytes, std::vector<CatalogueRow>& rows, Message& failure) {
    MemoryFile file{bytes, 0};
    zlib_filefunc64_def io{OpenMemory, ReadMemory, WriteNothing, TellMemory, SeekMemory, CloseMemory, NoError, &file};
    // The name reaches OpenMemory, which ignores it. A null handle means minizip could not open
    // the bytes as a zip archive.
    const ZipHandle zip(unzOpen2_64("catalogue.xlsx", &io));
    const auto broken = [&failure](const char* pattern) {
        failure = Message(pattern, {});
        return false;
    };
    if (!zip) return broken(MessagePattern("目录文件不是能读取的Excel工作簿（不是完整的zip文件）"));
    const std::optional<std::string> workbook = ReadPart(zip.get(), "xl/workbook.xml");
    const std::optional<std::string> relationships = ReadPart(zip.get(), "xl/_rels/workbook.xml.rels");
    // Both the workbook and its relationships are needed to find the first sheet; one message
    // covers either one missing.
    if (!workbook || !relationships)
        return broken(MessagePattern("目录文件不是能读取的Excel工作簿（缺少xl/workbook.xml）"));
    FirstSheet first;
    if (!ParseXml(*workbook, first) || first.id.empty())
        return broken(MessagePattern("目录文件不是能读取的Excel工作簿（没有工作表）"));
    RelationshipTarget target{first.id, {}};
    if (!ParseXml(*relationships, target) || target.target.empty())
        return broken(MessagePattern("目录文件不是能读取的Excel工作簿（找不到第一个工作表）"));

    SharedStrings shared;
    // The shared-strings part is optional, but one that is present must parse.
    if (const std::optional<std::string> strings = ReadPart(zip.get(), "xl/sharedStrings.xml")) {
        if (!ParseXml(*strings, shared))
            return broken(MessagePattern("目录文件不是能读取的Excel工作簿（共享字符串无法解析）"));
    }
    const std::optional<std::string> sheet = ReadPart(zip.get(), PartPath(target.target));
    if (!sheet) return broken(MessagePattern("目录文件不是能读取的Excel工作簿（第一个工作表无法读取）"));
    SheetRows sheetRows;
    sheetRows.shared = &shared.strings;
    // A sheet that parses but has broken set, from a bad cell reference or shared index, is still
    // refused.
    if (!ParseXml(*sheet, sheetRows) || sheetRows.broken)
        return broken(MessagePattern("目录文件不是能读取的Excel工作簿（第一个工作表无法解析）"));
    // rows is replaced only on success; after any failure above, the caller's vector is left as it
    // was.
    rows = std::move(sheetRows.rows);
    return true;
}

}  // namespace quillmere::acceptance
