#pragma once
// Keeps libtiff from reading a tag value larger than a bound. libtiff reads
// every tag of the directory it opens, whatever its size (a photo editor's
// layer data can be hundreds of megabytes), and only recent versions let a
// caller cap that. Instead, the first directory is walked here beforehand,
// and the count of each entry whose value passes the bound is shown to
// libtiff as 0 when it reads the directory: it then reads no value for it.
// The strip and tile tables are left alone: they are loaded only on demand,
// and the probe never asks for them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/byte_stream.h"

namespace quillmere::image {

class TiffTagBound {
public:
    // Walks the first directory of the TIFF or BigTIFF in stream; leaves the
    // stream's position at its start. A file that is no TIFF, or whose
    // directory cannot be read, gets no mask: libtiff then fails on it itself.
    TiffTagBound(ByteStream& stream, std::uint64_t largestValue);

    // Applies the mask to bytes just read from file offset `at`.
    void Mask(std::uint64_t at, unsigned char* bytes, std::size_t length) const;

    // The file offsets of the counts shown as 0, for the tests.
    std::vector<std::uint64_t> MaskedCounts() const;

private:
    struct HiddenCount {
        std::uint64_t at = 0;     // file offset of the entry's count field
        std::uint32_t width = 4;  // 4 bytes in a TIFF, 8 in a BigTIFF
    };
    std::vector<HiddenCount> hidden_;
};

}  // namespace quillmere::image
