#pragma once
// A colour mode as an archive's rules name it (真彩色 or 彩色, 黑白, 256色,
// any count of colours followed by 色), and as the report names an image's.

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/image_properties.h"
#include "runtime/text.h"

namespace quillmere::acceptance {

struct ColourMode {
    enum class Kind { TrueColour, Colours };
    Kind kind = Kind::TrueColour;
    std::uint32_t colours = 0;  // for Colours: 2 for 黑白
    Text word;                  // as the rules wrote it
};

// nullopt for a word that names no colour mode. utf8: one item of the list, trimmed.
std::optional<ColourMode> ParseColourMode(std::string_view utf8);

// Whether an image the probe describes is in the mode.
bool ModeAllows(const ColourMode& mode, const image::ImageProbe& probe);

// The image's colour mode as the report says it: 真彩色, or the count of colours and 色.
Text ColourModeText(const image::ImageProbe& probe);

}  // namespace quillmere::acceptance
