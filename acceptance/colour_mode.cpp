/*
 * Turns an archive's colour-mode word into a ColourMode, tests an image probe against one, and
 * names a probe's mode in the same words. The parsed word is kept in the result for writing the
 * rule back, and 黑白 parses as a palette of exactly 2 colours.
 */
#include "acceptance/colour_mode.h"

#include <charconv>

#include "runtime/text_encoding.h"
#include "runtime/to_text.h"

namespace quillmere::acceptance {

std::optional<ColourMode> ParseColourMode(std::string_view utf8) {
    const Text word = TextFromUtf8(utf8);
    if (utf8 == "真彩色" || utf8 == "彩色") return ColourMode{ColourMode::Kind::TrueColour, 0, word};
    if (utf8 == "灰度") return ColourMode{ColourMode::Kind::Grey, 0, word};
    if (utf8 == "黑白") return ColourMode{ColourMode::Kind::Colours, 2, word};
    constexpr std::string_view kSuffix = "色";
    if (!utf8.ends_with(kSuffix)) return std::nullopt;
    // What precedes 色 must be a whole decimal count: "256色" gives 256, while "色", "0色", "+8色" and
    // "8a色" all give nullopt.
    const std::string_view count = utf8.substr(0, utf8.size() - kSuffix.size());
    std::uint32_t colours = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), colours);
    if (count.empty() || error != std::errc() || end != count.data() + count.size() || colours == 0) {
        return std::nullopt;
    }
    return ColourMode{ColourMode::Kind::Colours, colours, word};
}

bool ModeAllows(const ColourMode& mode, const image::ImageProbe& probe) {
    switch (mode.kind) {
        case ColourMode::Kind::TrueColour: return probe.colorCount == 0;
        case ColourMode::Kind::Grey: return probe.grey;
        // As the metadata sheet counts them: a grey image of 8 bits shows
        // 256色 there, and rules files written against that column say so.
        case ColourMode::Kind::Colours: return probe.colorCount == mode.colours;
    }
    return false;
}

Text ColourModeText(const image::ImageProbe& probe) {
    // Grey is tested before the count, so a grey probe reads 灰度 whatever its colorCount; a count
    // of 2 reads 黑白, and any other nonzero count reads as digits, 16 giving 16色.
    if (probe.grey) return TextFromUtf8("灰度");
    if (probe.colorCount == 0) return TextFromUtf8("彩色");
    if (probe.colorCount == 2) return TextFromUtf8("黑白");
    return ToText(static_cast<std::int64_t>(probe.colorCount)) + TextFromUtf8("色");
}

}  // namespace quillmere::acceptance
