#pragma once
// A colour mode as an archive's rules name it (真彩色 or 彩色, 灰度, 黑白,
// 256色, any count of colours followed by 色), and as the report names an
// image's: in the archivist's words where there is one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/image_properties.h"
#include "runtime/text.h"

namespace quillmere::acceptance {

struct ColourMode {
    // Grey: grey levels without a palette; Colours: a palette (or 2 colours, 黑白) of that many.
    enum class Kind { TrueColour, Grey, Colours };
    Kind kind = Kind::TrueColour;
    std::uint32_t colours = 0;  // for Colours: 2 for 黑白
    Text word;                  // as the rules wrote it
};

// nullopt for a word that names no colour mode. utf8: one item of the list, trimmed.
std::optional<ColourMode> ParseColourMode(std::string_view utf8);

// Whether an image the probe describes is in the mode. 灰度 takes grey
// images only; a count of colours takes what the metadata sheet shows with
// that count, so 256色 takes a grey image as well as a palette of 256, as it
// always has for rules files written against that column.
bool ModeAllows(const ColourMode& mode, const image::ImageProbe& probe);

// The image's colour mode in the archivist's words: 彩色, 灰度, 黑白, or
// the count of a palette's colours and 色.
Text ColourModeText(const image::ImageProbe& probe);

}  // namespace quillmere::acceptance
