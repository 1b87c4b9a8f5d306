/*
 * Holds the table of rules-file keys and, for each key, a pair of functions: a taker that parses a
 * trimmed value into AcceptanceRules and a writer that turns the rule back into file text. A taker
 * returns nullptr on success, or an unfilled message pattern while leaving the rules untouched. A
 * writer returns nullopt when the rule is off, so the key is left out. Lists accept ASCII or
 * Chinese commas, and a list taker rejects the whole value when any item fails.
 */
#include "acceptance/rules_keys.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "acceptance/catalogue.h"
#include "acceptance/tiff_compression.h"
#include "runtime/message.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {

namespace {

// Only ASCII letters change; multibyte UTF-8 such as 是 passes through unchanged, so the Chinese
// words in ParseSwitch compare as written.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Case-insensitive for the Latin words, so "YES", "True" and "1" all turn a switch on; anything
// unlisted, the empty value included, is nullopt.
std::optional<bool> ParseSwitch(std::string_view value) {
    const std::string lower = Lower(value);
    if (lower == "是" || lower == "yes" || lower == "1" || lower == "true") return true;
    if (lower == "否" || lower == "no" || lower == "0" || lower == "false") return false;
    return std::nullopt;
}

// The whole value must be one decimal integer in [lowest, highest]: "300" passes, while "300dpi",
// " 300", "+300" and a value beyond int64 fail; a leading minus is read but then caught by the
// range.
std::optional<std::int64_t> ParseWhole(std::string_view value, std::int64_t lowest, std::int64_t highest) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    if (number < lowest || number > highest) return std::nullopt;
    return number;
}

// Items separated by ASCII or Chinese commas (，、), spaces around them dropped.
std::vector<std::string> SplitList(std::string_view value) {
    // Empty items vanish: "JPG,,TIF" gives [JPG, TIF], and an empty value gives an empty list,
    // which every list taker rejects.
    std::vector<std::string> items;
    const auto keep = [&items](std::string_view item) {
        item = TrimSpaces(item);
        if (!item.empty()) items.emplace_back(item);
    };
    std::size_t start = 0;
    std::size_t at = 0;
    // Scans byte by byte; an ASCII comma takes one byte and a Chinese comma its whole UTF-8
    // length, and the text since the last separator becomes an item.
    while (at < value.size()) {
        std::size_t separator = 0;
        if (value[at] == ',') {
            separator = 1;
        } else {
            for (const std::string_view wide : {std::string_view("，"), std::string_view("、")}) {
                if (value.substr(at).starts_with(wide)) separator = wide.size();
            }
        }
        if (separator == 0) {
            ++at;
            continue;
        }
        keep(value.substr(start, at - start));
        at += separator;
        start = at;
    }
    keep(value.substr(start));
    return items;
}

std::string JoinWords(const std::vector<Text>& items) {
    std::string joined;
    for (const Text& item : items) {
        if (!joined.empty()) joined += ", ";
        joined += TextToUtf8(item);
    }
    return joined;
}

// ---- one pair of functions per kind of value ----

template <bool AcceptanceRules::*rule>
const char* TakeSwitch(AcceptanceRules& rules, std::string_view value, int) {
    // On a bad value the field keeps its old value; the returned pattern takes the key and the
    // value, as RulesKey::take describes.
    const std::optional<bool> on = ParseSwitch(value);
    if (!on) return MessagePattern("“%s”的值“%s”无效，应为是或否");
    rules.*rule = *on;
    return nullptr;
}

template <bool AcceptanceRules::*rule>
std::optional<std::string> WrittenSwitch(const AcceptanceRules& rules) {
    // Only a switch that is on is written, as 是; off gives nullopt, so the file leaves the key
    // out.
    return rules.*rule ? std::optional<std::string>("是") : std::nullopt;
}

const char* TakeResolution(AcceptanceRules& rules, std::string_view value, int) {
    // Accepts 1 to 1000000 DPI; 0, negatives and fractions such as 300.5 are rejected.
    const auto resolution = ParseWhole(value, 1, 1000000);
    if (!resolution) return MessagePattern("“%s”的值“%s”无效，应为正整数（DPI）");
    rules.lowestResolution = resolution;
    return nullptr;
}

std::optional<std::string> WrittenResolution(const AcceptanceRules& rules) {
    if (!rules.lowestResolution) return std::nullopt;
    return std::to_string(*rules.lowestResolution);
}

const char* TakeColourModes(AcceptanceRules& rules, std::string_view value, int) {
    std::vector<ColourMode> modes;
    for (const std::string& word : SplitList(value)) {
        const std::optional<ColourMode> mode = ParseColourMode(word);
        // Stops at the first word that names no colour mode; the size check below then rejects the
        // whole value, so "彩色, 红" sets nothing.
        if (!mode) break;
        modes.push_back(*mode);
    }
    // SplitList runs again only for its count; both calls see the same value, so the sizes match
    // only when every item parsed.
    if (modes.empty() || modes.size() != SplitList(value).size()) {
        return MessagePattern("“%s”的值“%s”无效，应为彩色（真彩色）、灰度、黑白或“数字+色”（如256色），以逗号分隔");
    }
    rules.colourModes = std::move(modes);
    return nullptr;
}

std::optional<std::string> WrittenColourModes(const AcceptanceRules& rules) {
    if (!rules.colourModes) return std::nullopt;
    std::vector<Text> words;
    // Each mode is written with the word the rules used, so 真彩色 stays 真彩色 rather than becoming 彩色.
    for (const ColourMode& mode : *rules.colourModes) words.push_back(mode.word);
    return JoinWords(words);
}

const char* TakeFormats(AcceptanceRules& rules, std::string_view value, int) {
    std::vector<Text> formats;
    // Each name goes through ToUpper; no name is checked against a list of known formats here.
    for (const std::string& format : SplitList(value)) formats.push_back(ToUpper(TextFromUtf8(format)));
    if (formats.empty()) return MessagePattern("“%s”的值“%s”无效，应为格式名（如JPG, TIF），以逗号分隔");
    rules.formats = std::move(formats);
    return nullptr;
}

std::optional<std::string> WrittenFormats(const AcceptanceRules& rules) {
    if (!rules.formats) return std::nullopt;
    return JoinWords(*rules.formats);
}

// "黑白:TIF": a colour mode and a format, split at an ASCII or Chinese colon.
std::optional<ColourFormat> ParseColourFormat(std::string_view item) {
    // The ASCII colon is found first, and a Chinese colon replaces it when it comes earlier (npos
    // counts as later than anything), so "黑白：TIF" splits at the wide colon, and width becomes that
    // colon's UTF-8 length.
    std::size_t colon = item.find(':');
    std::size_t width = 1;
    if (const std::size_t wide = item.find("："); wide != std::string_view::npos && wide < colon) {
        colon = wide;
        width = std::string_view("：").size();
    }
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<ColourMode> mode = ParseColourMode(TrimSpaces(item.substr(0, colon)));
    const std::string_view format = TrimSpaces(item.substr(colon + width));
    // Both halves are trimmed; an unknown mode or an empty format, as in "黑白:", rejects the item.
    if (!mode || format.empty()) return std::nullopt;
    return ColourFormat{*mode, ToUpper(TextFromUtf8(format))};
}

const char* TakeColourFormats(AcceptanceRules& rules, std::string_view value, int) {
    std::vector<ColourFormat> pairs;
    const std::vector<std::string> items = SplitList(value);
    for (const std::string& item : items) {
        const std::optional<ColourFormat> pair = ParseColourFormat(item);
        if (!pair) break;
        pairs.push_back(*pair);
    }
    if (pairs.empty() || pairs.size() != items.size()) {
        return MessagePattern("“%s”的值“%s”无效，应为“色彩模式:格式”（如黑白:TIF, 灰度:JPG, 彩色:JPG），以逗号分隔");
    }
    rules.colourFormats = std::move(pairs);
    return nullptr;
}

std::optional<std::string> WrittenColourFormats(const AcceptanceRules& rules) {
    if (!rules.colourFormats) return std::nullopt;
    std::vector<Text> pairs;
    // Pairs are written with an ASCII colon, whichever colon the rules used.
    for (const ColourFormat& pair : *rules.colourFormats) pairs.push_back(pair.mode.word + Text(":") + pair.format);
    return JoinWords(pairs);
}

const char* TakeBitonalCompressions(AcceptanceRules& rules, std::string_view value, int) {
    std::vector<std::uint16_t> tags;
    const std::vector<std::string> items = SplitList(value);
    for (const std::string& item : items) {
        // Names are case-insensitive, and both 无压缩 and NONE give tag 1, so "ZIP, DEFLATE" stores
        // tag 8 twice.
        const std::optional<std::uint16_t> tag = ParseTiffCompression(item);
        if (!tag) break;
        tags.push_back(*tag);
    }
    if (tags.empty() || tags.size() != items.size()) {
        return MessagePattern("“%s”的值“%s”无效，应为TIFF压缩方式（G4、G3、LZW、ZIP、PACKBITS或无压缩），以逗号分隔");
    }
    rules.bitonalCompressions = std::move(tags);
    return nullptr;
}

std::optional<std::string> WrittenBitonalCompressions(const AcceptanceRules& rules) {
    if (!rules.bitonalCompressions) return std::nullopt;
    std::string written;
    for (const std::uint16_t tag : *rules.bitonalCompressions) {
        if (!written.empty()) written += ", ";
        // Tags are written through TiffCompressionName, so a list read as "deflate" comes back as
        // ZIP.
        written += TiffCompressionName(tag);
    }
    return written;
}

const char* TakeJpegQuality(AcceptanceRules& rules, std::string_view value, int) {
    const auto quality = ParseWhole(value, 1, 100);
    if (!quality) return MessagePattern("“%s”的值“%s”无效，应为1到100的整数");
    rules.lowestJpegQuality = static_cast<int>(*quality);
    return nullptr;
}

std::optional<std::string> WrittenJpegQuality(const AcceptanceRules& rules) {
    if (!rules.lowestJpegQuality) return std::nullopt;
    return std::to_string(*rules.lowestJpegQuality);
}

const char* TakeFirstPage(AcceptanceRules& rules, std::string_view value, int) {
    // Only 0 or 1, the two values in the drop-down hint "1|0".
    const auto first = ParseWhole(value, 0, 1);
    if (!first) return MessagePattern("“%s”的值“%s”无效，应为0或1");
    rules.firstPage = static_cast<int>(*first);
    return nullptr;
}

// 1 is what a rules file without the key means.
std::optional<std::string> WrittenFirstPage(const AcceptanceRules& rules) {
    if (rules.firstPage == 1) return std::nullopt;
    return std::to_string(rules.firstPage);
}

const char* TakeCatalogue(AcceptanceRules& rules, std::string_view value, int line) {
    // Values reach a taker trimmed, so an all-space path is empty here and rejected; the path is
    // kept as given, together with the line it came from.
    if (value.empty()) return MessagePattern("“%s”的值“%s”无效，应为目录文件的路径");
    rules.cataloguePath = std::string(value);
    rules.catalogueLine = line;
    return nullptr;
}

std::optional<std::string> WrittenCatalogue(const AcceptanceRules& rules) {
    if (rules.cataloguePath.empty()) return std::nullopt;
    return rules.cataloguePath;
}

template <Text AcceptanceRules::*column>
const char* TakeColumnTitle(AcceptanceRules& rules, std::string_view value, int) {
    // Any non-empty text is taken as the column title, without checking it against a catalogue.
    if (value.empty()) return MessagePattern("“%s”的值“%s”无效，应为列标题");
    rules.*column = TextFromUtf8(value);
    return nullptr;
}

template <Text AcceptanceRules::*column>
std::optional<std::string> WrittenColumnTitle(const AcceptanceRules& rules) {
    // Never nullopt: the title is written whatever it holds, and the dialog leaves out an empty
    // one.
    return TextToUtf8(rules.*column);
}

// An angle in degrees, 0.1 to 45, with at most one decimal place: what a
// skew limit in an archive's rules looks like (1, 1.5, 3).
std::optional<double> ParseDegrees(std::string_view value) {
    // Works in integer tenths: "1.5" splits into whole "1" and tenths "5", giving a total of 15
    // and so 1.5. "1.50" and "1." fail the one-digit check, ".5" fails on its empty whole part,
    // "0" gives total 0 and fails the lower bound, and "45.5" gives 455 and fails the upper bound.
    const std::size_t point = value.find('.');
    const std::string_view whole = value.substr(0, point);
    const std::string_view tenths = point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
    if (point != std::string_view::npos && tenths.size() != 1) return std::nullopt;
    const auto units = ParseWhole(whole, 0, 45);
    const auto tenth = tenths.empty() ? std::optional<std::int64_t>(0) : ParseWhole(tenths, 0, 9);
    if (!units || !tenth) return std::nullopt;
    const std::int64_t total = *units * 10 + *tenth;
    if (total < 1 || total > 450) return std::nullopt;
    return static_cast<double>(total) / 10;
}

const char* TakeLargestSkew(AcceptanceRules& rules, std::string_view value, int) {
    const auto degrees = ParseDegrees(value);
    if (!degrees) return MessagePattern("“%s”的值“%s”无效，应为0.1到45之间的角度（度）");
    rules.largestSkew = *degrees;
    return nullptr;
}

std::optional<std::string> WrittenLargestSkew(const AcceptanceRules& rules) {
    if (!rules.largestSkew) return std::nullopt;
    return FormatDegrees(*rules.largestSkew);
}

// Short names for the table below.
constexpr auto Switch = RulesKeyKind::Switch;
constexpr auto Value = RulesKeyKind::Value;
constexpr auto Choice = RulesKeyKind::Choice;
constexpr auto File = RulesKeyKind::File;

// The order here is the order in which keys are written and the dialog's fields appear. 起始页号 needs
// the 页号 switch, and the two column titles need 目录, so each of them is written only when that key
// has a value.
const std::array kKeys = {
    RulesKey{"最低分辨率", Value, "最低分辨率（DPI）", "不检查", "", TakeResolution, WrittenResolution},
    RulesKey{"色彩模式", Value, "色彩模式", "如 彩色, 灰度, 黑白；空为不检查", "", TakeColourModes, WrittenColourModes},
    RulesKey{"格式", Value, "格式", "如 JPG, TIF；空为不检查", "", TakeFormats, WrittenFormats},
    RulesKey{"格式与色彩", Value, "各色彩模式的格式", "如 黑白:TIF, 灰度:JPG, 彩色:JPG；空为不检查", "",
             TakeColourFormats, WrittenColourFormats},
    RulesKey{"黑白压缩", Value, "黑白TIFF的压缩方式", "如 G4；空为不检查", "", TakeBitonalCompressions,
             WrittenBitonalCompressions},
    RulesKey{"最低JPEG质量", Value, "最低JPEG质量（%）", "不检查", "", TakeJpegQuality, WrittenJpegQuality},
    RulesKey{"检查文件", Switch, "检查文件（空文件、无法识别、非图像文件、扩展名与内容）", "", "",
             TakeSwitch<&AcceptanceRules::checkFiles>, WrittenSwitch<&AcceptanceRules::checkFiles>},
    RulesKey{"格式一致", Switch, "全批一种格式", "", "", TakeSwitch<&AcceptanceRules::oneFormat>,
             WrittenSwitch<&AcceptanceRules::oneFormat>},
    RulesKey{"页号", Switch, "档号加页号：缺页、页号重复、页号位数", "", "", TakeSwitch<&AcceptanceRules::pageSequence>,
             WrittenSwitch<&AcceptanceRules::pageSequence>},
    RulesKey{"起始页号", Choice, "起始页号", "1|0", "页号", TakeFirstPage, WrittenFirstPage},
    RulesKey{"重复页面", Switch, "重复页面（内容相同的文件）", "", "", TakeSwitch<&AcceptanceRules::repeatedPages>,
             WrittenSwitch<&AcceptanceRules::repeatedPages>},
    RulesKey{"目录", File, "目录文件（.xlsx、.xls或.csv）", "不核对目录", "", TakeCatalogue, WrittenCatalogue},
    RulesKey{"目录档号列", Value, "目录档号列", "档号", "目录",
             TakeColumnTitle<&AcceptanceRules::catalogueArchiveColumn>,
             WrittenColumnTitle<&AcceptanceRules::catalogueArchiveColumn>},
    RulesKey{"目录页数列", Value, "目录页数列", "页数", "目录", TakeColumnTitle<&AcceptanceRules::cataloguePagesColumn>,
             WrittenColumnTitle<&AcceptanceRules::cataloguePagesColumn>},
    RulesKey{"摘要", Switch, "摘要（SM3和SHA-256，工作表“文件摘要”和校验清单）", "", "",
             TakeSwitch<&AcceptanceRules::digests>, WrittenSwitch<&AcceptanceRules::digests>},
    // The page rules: each page's picture is looked at, which takes longer than reading headers.
    RulesKey{"最大偏斜", Value, "最大偏斜（度）", "不检查；如 1", "", TakeLargestSkew, WrittenLargestSkew},
    RulesKey{"黑边", Switch, "黑边（沿边缘一半以上、深1mm以上的暗带）", "", "",
             TakeSwitch<&AcceptanceRules::blackBorders>, WrittenSwitch<&AcceptanceRules::blackBorders>},
    RulesKey{"空白页", Switch, "空白页（页号、印章或签名不算空白）", "", "", TakeSwitch<&AcceptanceRules::blankPages>,
             WrittenSwitch<&AcceptanceRules::blankPages>},
    RulesKey{"方向", Switch, "方向（倒置、横置的页面）", "", "", TakeSwitch<&AcceptanceRules::orientation>,
             WrittenSwitch<&AcceptanceRules::orientation>},
};

}  // namespace

// A view of the static table: its entries live as long as the program, so pointers into it, such
// as those FindRulesKey returns, stay valid.
std::span<const RulesKey> RulesKeys() { return kKeys; }

// A linear search on the exact bytes of the name, with no trimming or case folding.
const RulesKey* FindRulesKey(std::string_view name) {
    const auto at = std::ranges::find(kKeys, name, &RulesKey::name);
    return at == kKeys.end() ? nullptr : &*at;
}

}  // namespace quillmere::acceptance
