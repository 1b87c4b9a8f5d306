/*
 * Decodes CSV bytes to UTF-8 and splits the text into numbered rows. CatalogueTextAsUtf8 first
 * counts how the whole file reads as UTF-8. It then either copies valid UTF-8 or converts GB18030
 * runs, putting kUnreadableMark in place of each byte that fits neither, so CatalogueFromRows can
 * report that row. CsvRows works only on the resulting UTF-8 text, one character at a time.
 */
#include "acceptance/catalogue_csv.h"

#include "runtime/text.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the valid UTF-8 sequence bytes starts with; 0 when none
// does. NUL counts as unreadable: no catalogue value holds it.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    // Callers pass a non-empty view, since bytes[0] is read unchecked. C0, C1 and F5 to FF fall
    // outside every lead range and give 0.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 == 0) return 0;
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return 0;
    }
    // Every length that reaches this point is at least 2, so bytes[1] exists.
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F) || (b0 == 0xF0 && b1 < 0x90) ||
        (b0 == 0xF4 && b1 > 0x8F)) {
        return 0;
    }
    return length;
}

// One GB18030 unit's length (1, 2 or 4), or 0 when malformed or NUL.
std::size_t Gb18030UnitLength(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 == 0) return 0;
    if (b0 < 0x80) return 1;
    // 0x80 and 0xFF never lead a unit, and a lead byte at the very end has no second byte, so it
    // is unreadable.
    if (b0 == 0x80 || b0 == 0xFF || bytes.size() < 2) return 0;
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // A digit as the second byte marks the four-byte form, which needs a 0x81–0xFE third byte and
    // a digit fourth byte. Otherwise the two-byte form takes any second byte from 0x40 to 0xFE
    // except 0x7F.
    if (b1 >= 0x30 && b1 <= 0x39) {
        if (bytes.size() < 4) return 0;
        const auto b2 = static_cast<unsigned char>(bytes[2]);
        const auto b3 = static_cast<unsigned char>(bytes[3]);
        return b2 >= 0x81 && b2 <= 0xFE && b3 >= 0x30 && b3 <= 0x39 ? 4 : 0;
    }
    return b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F ? 2 : 0;
}

std::string Utf8WithMarks(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = Utf8SequenceLength(bytes.substr(at));
        if (length == 0) {
            text += kUnreadableMark;
            // Skipping one byte lets decoding pick up again at the next byte that can start a
            // sequence.
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

// Runs of readable GB18030 converted whole, each unreadable byte marked.
std::string Gb18030WithMarks(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3 / 2);
    std::size_t runStart = 0;
    std::size_t at = 0;
    // Converts the pending run [runStart, end) in one call. An empty run is skipped, so two
    // adjacent bad bytes give two marks and nothing between them.
    const auto flush = [&](std::size_t end) {
        if (end > runStart) text += TextToUtf8(Text(std::string(bytes.substr(runStart, end - runStart))));
    };
    while (at < bytes.size()) {
        const std::size_t length = Gb18030UnitLength(bytes.substr(at));
        if (length == 0) {
            flush(at);
            text += kUnreadableMark;
            runStart = ++at;
        } else {
            at += length;
        }
    }
    flush(at);
    return text;
}

}  // namespace

std::optional<std::string> CatalogueTextAsUtf8(std::string_view bytes, Message& failure) {
    // A byte-order mark settles on UTF-8 without counting, and the mark itself is dropped.
    if (bytes.starts_with(kUtf8Bom)) return Utf8WithMarks(bytes.substr(kUtf8Bom.size()));
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        failure = Message(MessagePattern("目录文件是UTF-16编码，请另存为“CSV（逗号分隔）”或“CSV UTF-8”"), {});
        return std::nullopt;
    }
    std::size_t multiByte = 0;
    std::size_t unreadable = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes.substr(at));
        if (length == 0) {
            ++unreadable;
            ++at;
        } else {
            if (length > 1) ++multiByte;
            at += length;
        }
    }
    // For example, 300 multi-byte sequences with one stray byte read as UTF-8, while a 5 to 5 tie
    // goes to GB18030. Pure ASCII has no unreadable byte and stays UTF-8.
    if (unreadable == 0 || multiByte > unreadable) return Utf8WithMarks(bytes);
    return Gb18030WithMarks(bytes);
}

std::vector<CatalogueRow> CsvRows(std::string_view text) {
    std::vector<CatalogueRow> rows;
    std::size_t at = 0;
    int line = 1;
    while (at < text.size()) {
        // Each record starts with one empty cell, so a blank line gives a row holding one empty
        // cell, which CatalogueFromRows skips.
        CatalogueRow row{line, std::vector<std::string>(1)};
        bool quoted = false;
        while (at < text.size()) {
            const char c = text[at++];
            if (quoted) {
                // Inside quotes, a doubled quote adds one quote, and a single quote ends the
                // quoting while the field goes on, so "a"b reads as ab. A line break inside quotes
                // is kept and advances line, so the next record still carries its own line number.
                if (c == '"' && at < text.size() && text[at] == '"') {
                    row.cells.back() += '"';
                    ++at;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    if (c == '\n') ++line;
                    row.cells.back() += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                row.cells.emplace_back();
            } else if (c == '\n') {
                ++line;
                break;
            } else if (c != '\r' || at >= text.size() || text[at] != '\n') {
                row.cells.back() += c;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace quillmere::acceptance
