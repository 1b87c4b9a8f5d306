// A tag value of hundreds of megabytes in a TIFF's first directory is not
// read: the probe reads a few kilobytes and still gives the page's size and
// resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/decoders.h"
#include "image/tiff_tag_bound.h"

namespace quillmere::image {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint64_t kBound = 64 * 1024 * 1024;

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint64_t count;
    std::uint64_t value;  // the value itself when it fits, else its offset
};

struct Layout {
    bool bigEndian = false;
    bool bigTiff = false;
};

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t width, bool bigEndian) {
    if (bytes.size() < at + width) bytes.resize(at + width);
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[at + i] = static_cast<unsigned char>(value >> shift);
    }
}

// A one-page file: the directory at offset 16, a resolution of 300/1 and
// the strip at fixed places after it.
constexpr std::uint64_t kResolutionAt = 512;
constexpr std::uint64_t kStripAt = 600;
constexpr std::uint64_t kFileEnd = 1024;

Bytes WriteTiff(Layout layout, const std::vector<Entry>& extra) {
    std::vector<Entry> entries = {
        {256, 3, 1, 21},
        {257, 3, 1, 5},
        {258, 3, 1, 8},
        {262, 3, 1, 1},
        {273, 4, 1, kStripAt},
        {277, 3, 1, 1},
        {278, 3, 1, 5},
        {279, 4, 1, 105},
        {282, 5, 1, kResolutionAt},
        {283, 5, 1, kResolutionAt},
        {296, 3, 1, 2},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    const bool be = layout.bigEndian;
    Bytes bytes(kFileEnd, 0);
    bytes[0] = bytes[1] = be ? 'M' : 'I';
    constexpr std::uint64_t directory = 16;
    const std::size_t countWidth = layout.bigTiff ? 8 : 2;
    const std::size_t entrySize = layout.bigTiff ? 20 : 12;
    const std::size_t fieldWidth = layout.bigTiff ? 8 : 4;
    if (layout.bigTiff) {
        Put(bytes, 2, 43, 2, be);
        Put(bytes, 4, 8, 2, be);
        Put(bytes, 8, directory, 8, be);
    } else {
        Put(bytes, 2, 42, 2, be);
        Put(bytes, 4, directory, 4, be);
    }
    Put(bytes, directory, entries.size(), countWidth, be);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = directory + countWidth + i * entrySize;
        const Entry& e = entries[i];
        Put(bytes, at, e.tag, 2, be);
        Put(bytes, at + 2, e.type, 2, be);
        Put(bytes, at + 4, e.count, fieldWidth, be);
        if (layout.bigTiff && e.type == 5 && e.count == 1) {
            // A BigTIFF's 8-byte field holds the rational itself.
            Put(bytes, at + 12, 300, 4, be);
            Put(bytes, at + 16, 1, 4, be);
            continue;
        }
        // A SHORT value sits in the field's first bytes.
        const bool shortValue = e.type == 3 && e.count == 1;
        Put(bytes, at + 4 + fieldWidth, e.value, shortValue ? 2 : fieldWidth, be);
    }
    Put(bytes, kResolutionAt, 300, 4, be);
    Put(bytes, kResolutionAt + 4, 1, 4, be);
    return bytes;
}

// The file's bytes, then zeros up to a declared size: a file as large as
// its largest tag says, without the memory, counting what is read.
class LongStream final : public ByteStream {
public:
    LongStream(const Bytes& start, std::int64_t size) : start_(start), size_(size) {}

    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0) return 0;
        const std::int64_t left = std::max<std::int64_t>(0, size_ - position_);
        const auto wanted = static_cast<std::int64_t>(size * count);
        const std::int64_t got = std::min(left, wanted);
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::int64_t i = 0; i < got; ++i) {
            const std::int64_t at = position_ + i;
            out[i] = at < static_cast<std::int64_t>(start_.size()) ? start_[static_cast<std::size_t>(at)] : 0;
        }
        position_ += got;
        read_ += got;
        eof_ = got < wanted;
        return static_cast<std::size_t>(got) / size;
    }
    bool Seek(std::int64_t offset, SeekOrigin origin) override {
        const std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : size_;
        if (base + offset < 0) return false;
        position_ = base + offset;
        eof_ = false;
        return true;
    }
    std::int64_t Tell() const override { return position_; }
    int GetC() override {
        unsigned char c = 0;
        return Read(&c, 1, 1) == 1 ? c : -1;
    }
    bool Eof() const override { return eof_; }
    std::int64_t Size() const override { return size_; }

    std::int64_t BytesRead() const { return read_; }

private:
    const Bytes& start_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    std::int64_t read_ = 0;
    bool eof_ = false;
};

struct Probe {
    bool ok = false;
    std::uint32_t width = 0;
    std::int32_t xDpi = 0;
    std::int64_t bytesRead = 0;
};

Probe ProbeWithTag(Layout layout, Entry tag) {
    const Bytes tiff = WriteTiff(layout, {tag});
    LongStream stream(tiff, static_cast<std::int64_t>(kFileEnd + tag.count));
    CodecImage image(ImageFormat::Tif);
    Probe probe;
    probe.ok = DecodeTiff(stream, image);
    probe.width = image.header.width;
    probe.xDpi = image.settings.xDpi;
    probe.bytesRead = stream.BytesRead();
    return probe;
}

constexpr std::uint16_t kPrivateTag = 65000;
constexpr std::uint16_t kUndefined = 7;
constexpr std::int64_t kOneMiB = 1024 * 1024;

TEST(TiffTagBound, AHugeTagValueIsNotReadAndThePageIsStillProbed) {
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"little-endian TIFF", {false, false}},
        {"big-endian TIFF", {true, false}},
        {"little-endian BigTIFF", {false, true}},
        {"big-endian BigTIFF", {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Probe probe = ProbeWithTag(c.layout, {kPrivateTag, kUndefined, 512 * kOneMiB, kFileEnd});
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.width, 21u);
        EXPECT_EQ(probe.xDpi, 300);
        EXPECT_LT(probe.bytesRead, kOneMiB);
    }
}

TEST(TiffTagBound, ATagValueWithinTheBoundIsReadAsBefore) {
    // The stream shows the read: a value under the bound is read whole,
    // which is what the bound spares for a larger one.
    const Probe probe = ProbeWithTag({}, {kPrivateTag, kUndefined, 2 * kOneMiB, kFileEnd});
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.width, 21u);
    EXPECT_GE(probe.bytesRead, 2 * kOneMiB);
}

TEST(TiffTagBound, MasksOnlyTheCountsOfValuesPastTheBound) {
    // 16 + 2 + 12 * index + 4: the count field of each entry, in tag order.
    const std::vector<Entry> extra = {
        {700, 1, kBound, kFileEnd},                  // XMP of exactly the bound: kept
        {34675, 7, kBound + 1, kFileEnd},            // an ICC profile one byte over
        {kPrivateTag, 3, kBound / 2 + 1, kFileEnd},  // SHORTs: two bytes each
        {324, 4, kBound, kStripAt},                  // tile offsets: loaded on demand, never masked
    };
    const Bytes tiff = WriteTiff({}, extra);
    LongStream stream(tiff, static_cast<std::int64_t>(kFileEnd + 2 * kBound));
    const TiffTagBound bound(stream, kBound);
    EXPECT_EQ(stream.Tell(), 0);
    // Sorted entries: 256 257 258 262 273 277 278 279 282 283 296 324 700 34675 65000.
    const std::uint64_t icc = 16 + 2 + 12 * 13 + 4;
    const std::uint64_t shorts = 16 + 2 + 12 * 14 + 4;
    EXPECT_EQ(bound.MaskedCounts(), (std::vector<std::uint64_t>{icc, shorts}));

    // A read that covers part of a masked count zeroes just that part.
    Bytes window(tiff.begin() + static_cast<std::ptrdiff_t>(icc) - 2,
                 tiff.begin() + static_cast<std::ptrdiff_t>(icc) + 2);
    bound.Mask(icc - 2, window.data(), window.size());
    EXPECT_EQ(window[0], tiff[icc - 2]);
    EXPECT_EQ(window[1], tiff[icc - 1]);
    EXPECT_EQ(window[2], 0);
    EXPECT_EQ(window[3], 0);
}

TEST(TiffTagBound, WhatIsNoTiffGetsNoMask) {
    const std::vector<Bytes> files = {
        {},
        {'I', 'I', 42},
        {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
        {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},  // the directory lies past the end
    };
    for (const Bytes& file : files) {
        LongStream stream(file, static_cast<std::int64_t>(file.size()));
        const TiffTagBound bound(stream, kBound);
        EXPECT_TRUE(bound.MaskedCounts().empty());
        EXPECT_EQ(stream.Tell(), 0);
    }
}

}  // namespace
}  // namespace quillmere::image
