#pragma once
// The compression of a TIFF as a rules file names it (G4, LZW, 无压缩, …)
// and as the report says it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::acceptance {

// The TIFF compression tag a name stands for; nullopt for a name it does not
// know. Latin letters in any case: g4 and G4 are one name.
std::optional<std::uint16_t> ParseTiffCompression(std::string_view utf8);

// The name a rules file and a finding use for a tag: G4, LZW, 无压缩, or
// “压缩方式N” for a tag without a name here. UTF-8.
std::string TiffCompressionName(std::uint16_t tag);

}  // namespace quillmere::acceptance
