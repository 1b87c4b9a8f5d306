#pragma once
// The zip records the workbook's writer puts out and its read-back checks,
// each field named once by its offset in the record (APPNOTE 4.3), with the
// little-endian loads and stores both sides use.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmere::sheet::zip {

// Local file header, before each entry's data; followed by the name and the
// extra field.
namespace local {
inline constexpr std::uint32_t kSignature = 0x04034b50;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kVersionNeededAt = 4;
inline constexpr std::size_t kFlagsAt = 6;
inline constexpr std::size_t kMethodAt = 8;
inline constexpr std::size_t kTimeAt = 10;
inline constexpr std::size_t kDateAt = 12;
inline constexpr std::size_t kCrcAt = 14;
inline constexpr std::size_t kCompressedSizeAt = 18;
inline constexpr std::size_t kSizeAt = 22;
inline constexpr std::size_t kNameLengthAt = 26;
inline constexpr std::size_t kExtraLengthAt = 28;
inline constexpr std::size_t kSize = 30;
}  // namespace local

// Central directory entry; followed by the name, the extra field and the comment.
namespace central {
inline constexpr std::uint32_t kSignature = 0x02014b50;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kVersionMadeByAt = 4;
inline constexpr std::size_t kVersionNeededAt = 6;
inline constexpr std::size_t kFlagsAt = 8;
inline constexpr std::size_t kMethodAt = 10;
inline constexpr std::size_t kTimeAt = 12;
inline constexpr std::size_t kDateAt = 14;
inline constexpr std::size_t kCrcAt = 16;
inline constexpr std::size_t kCompressedSizeAt = 20;
inline constexpr std::size_t kSizeAt = 24;
inline constexpr std::size_t kNameLengthAt = 28;
inline constexpr std::size_t kExtraLengthAt = 30;
inline constexpr std::size_t kCommentLengthAt = 32;
inline constexpr std::size_t kDiskAt = 34;
inline constexpr std::size_t kInternalAttributesAt = 36;
inline constexpr std::size_t kExternalAttributesAt = 38;
inline constexpr std::size_t kLocalOffsetAt = 42;
inline constexpr std::size_t kSize = 46;
}  // namespace central

// End of central directory record, last in the archive; followed by a comment.
namespace end {
inline constexpr std::uint32_t kSignature = 0x06054b50;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kDiskAt = 4;
inline constexpr std::size_t kDirectoryDiskAt = 6;
inline constexpr std::size_t kEntriesOnDiskAt = 8;
inline constexpr std::size_t kEntriesAt = 10;
inline constexpr std::size_t kDirectorySizeAt = 12;
inline constexpr std::size_t kDirectoryOffsetAt = 16;
inline constexpr std::size_t kCommentLengthAt = 20;
inline constexpr std::size_t kSize = 22;
inline constexpr std::size_t kLongestComment = 65535;
}  // namespace end

// Zip64 end of central directory record, where the plain one's fields overflow.
namespace end64 {
inline constexpr std::uint32_t kSignature = 0x06064b50;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kRecordSizeAt = 4;  // of what follows this field
inline constexpr std::size_t kVersionMadeByAt = 12;
inline constexpr std::size_t kVersionNeededAt = 14;
inline constexpr std::size_t kDiskAt = 16;
inline constexpr std::size_t kDirectoryDiskAt = 20;
inline constexpr std::size_t kEntriesOnDiskAt = 24;
inline constexpr std::size_t kEntriesAt = 32;
inline constexpr std::size_t kDirectorySizeAt = 40;
inline constexpr std::size_t kDirectoryOffsetAt = 48;
inline constexpr std::size_t kSize = 56;
}  // namespace end64

// Zip64 end of central directory locator, just before the end record.
namespace locator64 {
inline constexpr std::uint32_t kSignature = 0x07064b50;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kEndDiskAt = 4;
inline constexpr std::size_t kEndOffsetAt = 8;
inline constexpr std::size_t kDisksAt = 16;
inline constexpr std::size_t kSize = 20;
}  // namespace locator64

// An extra field: its id and the length of its data, then the data.
namespace extra {
inline constexpr std::size_t kIdAt = 0;
inline constexpr std::size_t kLengthAt = 2;
inline constexpr std::size_t kHeaderSize = 4;
// The zip64 extra field holds, in this order, the size, the compressed size
// and the local header's offset: each only when its 32-bit field is kMax32.
inline constexpr std::uint16_t kZip64Id = 0x0001;
}  // namespace extra

inline constexpr std::uint16_t kVersionPlain = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
inline constexpr std::uint16_t kEncryptedFlag = 1u << 0;
inline constexpr std::uint16_t kUtf8NamesFlag = 1u << 11;

// A 32-bit size or offset field holding this stands for its zip64 value;
// a 16-bit count holding kMax16 likewise.
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kMax16 = 0xFFFF;

inline std::uint16_t Load16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
inline std::uint32_t Load32(const unsigned char* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}
inline std::uint64_t Load64(const unsigned char* at) { return Load32(at) | (std::uint64_t{Load32(at + 4)} << 32); }

inline void Store16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void Store32(unsigned char* at, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<unsigned char>(value >> (8 * byte));
}
inline void Store64(unsigned char* at, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) at[byte] = static_cast<unsigned char>(value >> (8 * byte));
}

// A record of size bytes, zeroed, for its fields to be stored into.
inline std::string Record(std::size_t size) { return std::string(size, '\0'); }
inline unsigned char* Field(std::string& record, std::size_t at) {
    return reinterpret_cast<unsigned char*>(record.data()) + at;
}

}  // namespace quillmere::sheet::zip
