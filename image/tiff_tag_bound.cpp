#include "image/tiff_tag_bound.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quillmere::image {

namespace {

// libtiff refuses BigTIFF directories with more entries than this, so no
// more are looked at (a TIFF's count has 16 bits).
constexpr std::uint64_t kMostBigTiffEntries = 4096;

// Tags libtiff loads only when asked (the "O" open mode).
constexpr std::uint16_t kLoadedOnDemand[] = {273, 279, 324, 325};  // strip and tile offsets and byte counts

// Bytes per value of each TIFF field type, by type number: BYTE, ASCII,
// SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT,
// DOUBLE, IFD, two unused, LONG8, SLONG8, IFD8. 0 for a type libtiff ignores.
constexpr std::uint8_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};

std::uint64_t TypeSize(std::uint16_t type) { return type < std::size(kTypeSizes) ? kTypeSizes[type] : 0; }

// Reads fields in the file's byte order.
class Fields {
public:
    explicit Fields(bool bigEndian) : bigEndian_(bigEndian) {}
    std::uint64_t Get(const unsigned char* bytes, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = bigEndian_ ? i : width - 1 - i;
            value = value << 8 | bytes[at];
        }
        return value;
    }

private:
    bool bigEndian_;
};

bool ReadAt(ByteStream& stream, std::uint64_t at, unsigned char* bytes, std::size_t length) {
    return at <= static_cast<std::uint64_t>(INT64_MAX) &&
           stream.Seek(static_cast<std::int64_t>(at), SeekOrigin::Begin) && stream.Read(bytes, 1, length) == length;
}

}  // namespace

TiffTagBound::TiffTagBound(ByteStream& stream, std::uint64_t largestValue) {
    unsigned char header[16] = {};
    if (!ReadAt(stream, 0, header, 8)) {
        stream.Seek(0, SeekOrigin::Begin);
        return;
    }
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    if (!bigEndian && !(header[0] == 'I' && header[1] == 'I')) {
        stream.Seek(0, SeekOrigin::Begin);
        return;
    }
    const Fields fields(bigEndian);
    const auto version = fields.Get(header + 2, 2);
    const bool big = version == 43;
    std::uint64_t directory = 0;
    if (version == 42) {
        directory = fields.Get(header + 4, 4);
    } else if (big && ReadAt(stream, 8, header + 8, 8)) {
        directory = fields.Get(header + 8, 8);
    }

    const std::size_t countWidth = big ? 8 : 2;
    const std::size_t entrySize = big ? 20 : 12;
    const std::size_t valueCountWidth = big ? 8 : 4;
    unsigned char countBytes[8] = {};
    if (directory != 0 && ReadAt(stream, directory, countBytes, countWidth)) {
        std::uint64_t entries = fields.Get(countBytes, countWidth);
        if (big) entries = std::min(entries, kMostBigTiffEntries);
        std::vector<unsigned char> table(static_cast<std::size_t>(entries) * entrySize);
        const std::uint64_t first = directory + countWidth;
        if (!table.empty() && ReadAt(stream, first, table.data(), table.size())) {
            for (std::uint64_t i = 0; i < entries; ++i) {
                const unsigned char* entry = table.data() + i * entrySize;
                const auto tag = static_cast<std::uint16_t>(fields.Get(entry, 2));
                const std::uint64_t typeSize = TypeSize(static_cast<std::uint16_t>(fields.Get(entry + 2, 2)));
                const std::uint64_t count = fields.Get(entry + 4, valueCountWidth);
                if (typeSize == 0 || std::find(std::begin(kLoadedOnDemand), std::end(kLoadedOnDemand), tag) !=
                                         std::end(kLoadedOnDemand)) {
                    continue;
                }
                if (count > largestValue / typeSize) {
                    hidden_.push_back({first + i * entrySize + 4, static_cast<std::uint32_t>(valueCountWidth)});
                }
            }
        }
    }
    stream.Seek(0, SeekOrigin::Begin);
}

void TiffTagBound::Mask(std::uint64_t at, unsigned char* bytes, std::size_t length) const {
    const std::uint64_t end = at + length;
    for (const HiddenCount& count : hidden_) {
        const std::uint64_t from = std::max(at, count.at);
        const std::uint64_t to = std::min(end, count.at + count.width);
        for (std::uint64_t offset = from; offset < to; ++offset) bytes[offset - at] = 0;
    }
}

std::vector<std::uint64_t> TiffTagBound::MaskedCounts() const {
    std::vector<std::uint64_t> offsets;
    for (const HiddenCount& count : hidden_) offsets.push_back(count.at);
    return offsets;
}

}  // namespace quillmere::image
