/*
 * Maps TIFF compression names to tag numbers and back through one table, searched in order.
 * Parsing upper-cases ASCII letters and takes the first entry with that name; naming takes the
 * first entry with that tag. So a name listed twice (ZIP, for tags 8 and 32946) parses to the
 * earlier tag, while both of those tags name back to ZIP.
 */
#include "acceptance/tiff_compression.h"

#include <algorithm>
#include <array>

namespace quillmere::acceptance {

namespace {

struct CompressionName {
    std::uint16_t tag;
    std::string_view name;  // as written back and reported; the first of a tag's names
};

// Tag values as the TIFF specification and libtiff number them.
constexpr std::array kNames = {
    CompressionName{1, "无压缩"},   CompressionName{1, "NONE"},    CompressionName{2, "RLE"},
    CompressionName{3, "G3"},       CompressionName{4, "G4"},      CompressionName{5, "LZW"},
    CompressionName{6, "旧式JPEG"}, CompressionName{7, "JPEG"},    CompressionName{8, "ZIP"},
    CompressionName{8, "DEFLATE"},  CompressionName{32946, "ZIP"}, CompressionName{32773, "PACKBITS"},
};

// Only ASCII letters change, so 无压缩 and 旧式JPEG match the table byte for byte.
std::string Upper(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

}  // namespace

std::optional<std::uint16_t> ParseTiffCompression(std::string_view utf8) {
    const std::string upper = Upper(utf8);
    const auto at = std::ranges::find(kNames, std::string_view(upper), &CompressionName::name);
    if (at == kNames.end()) return std::nullopt;
    return at->tag;
}

std::string TiffCompressionName(std::uint16_t tag) {
    const auto at = std::ranges::find(kNames, tag, &CompressionName::tag);
    if (at == kNames.end()) return "压缩方式" + std::to_string(tag);
    return std::string(at->name);
}

}  // namespace quillmere::acceptance
