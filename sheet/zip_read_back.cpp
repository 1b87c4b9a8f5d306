/*
 * Verifies a zip archive just written to fd by reading it back from storage: first the raw bytes
 * against the writer's record of them, then the archive's structure. FindDirectory finds the end
 * record in the file's tail, following the zip64 locator when there is one, and fills a Directory.
 * ReadEntries parses each central directory record into an Entry, and CheckLocalHeader compares
 * each entry's local header with that record and reports where the entry's data ends. ReadBackZip
 * runs these in that order and chains the end offsets, so entries must lie back to back from
 * offset 0 up to the directory. A failure comes back as a Message from Damaged, success as an
 * empty optional.
 */
#include "sheet/zip_read_back.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sheet/zip_format.h"

namespace quillmere::sheet {

namespace {

using namespace zip;

// Reads exactly size bytes at offset, repeating pread after short reads and retrying on EINTR. Any
// other error, or end of file before size bytes are in, gives false, so callers treat a truncated
// file like an unreadable one.
bool ReadAt(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Puts the detail pattern and its values under the general read-back failure, so every structural
// fault reads as a failed read-back.
Message Damaged(const char* pattern, std::vector<std::string> values = {}) {
    return ReadBackFailed().Then(pattern, std::move(values));
}

// An entry as the central directory records it.
struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

// Where the central directory lies and how many entries it holds, as the
// end record (or its zip64 record) says.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t end = 0;  // where the records after it begin
};

// The zip64 extra field in extraData, the values it holds taken for the
// fields that are at their 32-bit limit, in the order the format gives.
bool TakeZip64Values(const unsigned char* extraData, std::size_t length, std::initializer_list<std::uint64_t*> fields) {
    // Only fields saturated at kMax32 take a 64-bit value; when none is, the extra data is not
    // examined and need not hold a zip64 block.
    bool needed = false;
    for (const std::uint64_t* field : fields) needed = needed || *field == kMax32;
    if (!needed) return true;
    // Walks the extra data as a chain of id/length headers, each followed by its body; a header
    // whose body would run past length makes the whole field damaged.
    for (std::size_t at = 0; at + extra::kHeaderSize <= length;) {
        const std::size_t fieldLength = Load16(extraData + at + extra::kLengthAt);
        if (at + extra::kHeaderSize + fieldLength > length) return false;
        if (Load16(extraData + at + extra::kIdAt) == extra::kZip64Id) {
            std::size_t taken = 0;
            // Values come in the caller's order, one 8-byte slot per saturated field only: with
            // fields {size, compressedSize, localOffset} and only localOffset saturated,
            // localOffset takes the block's first 8 bytes.
            for (std::uint64_t* field : fields) {
                if (*field != kMax32) continue;
                if (taken + 8 > fieldLength) return false;
                *field = Load64(extraData + at + extra::kHeaderSize + taken);
                taken += 8;
            }
            return true;
        }
        at += extra::kHeaderSize + fieldLength;
    }
    // Saturated fields with no zip64 block leave the true values unknown, so this counts as
    // damage.
    return false;
}

std::optional<Message> FindDirectory(int fd, std::uint64_t fileSize, Directory& directory) {
    if (fileSize < end::kSize) return Damaged(MessagePattern("文件太短，不是 zip 文件"));
    // The end record lies within its own size plus the longest comment of the file's end, so that
    // much tail, or the whole file if it is smaller, is enough to find it.
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, end::kSize + end::kLongestComment));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(fd, tail.data(), tailSize, fileSize - tailSize)) return Damaged(MessagePattern("无法读取文件末尾"));
    // Scans backwards from the last position where an end record can start. A candidate is taken
    // only if its comment length makes it end exactly at the file's end, so a signature-like run
    // of bytes inside a comment is passed over unless its own length also fits.
    std::size_t at = tailSize - end::kSize + 1;
    bool found = false;
    while (at-- > 0) {
        if (Load32(&tail[at + end::kSignatureAt]) == end::kSignature &&
            at + end::kSize + Load16(&tail[at + end::kCommentLengthAt]) == tailSize) {
            found = true;
            break;
        }
    }
    if (!found) return Damaged(MessagePattern("找不到 zip 目录"));
    const unsigned char* record = &tail[at];
    // Plain 16- and 32-bit values first; a zip64 record, when present, replaces them below.
    directory.entries = Load16(record + end::kEntriesAt);
    directory.size = Load32(record + end::kDirectorySizeAt);
    directory.offset = Load32(record + end::kDirectoryOffsetAt);
    // Absolute offset of the end record; the directory must end here unless zip64 records sit in
    // between.
    directory.end = fileSize - tailSize + at;
    // A count on this disk that differs from the total means an archive split over disks, which is
    // rejected.
    if (Load16(record + end::kEntriesOnDiskAt) != directory.entries) return Damaged(MessagePattern("zip 目录不完整"));
    // A zip64 archive keeps its true counts in a record the locator before
    // the end record points at.
    if (at >= locator64::kSize &&
        Load32(&tail[at - locator64::kSize + locator64::kSignatureAt]) == locator64::kSignature) {
        const std::uint64_t recordOffset = Load64(&tail[at - locator64::kSize + locator64::kEndOffsetAt]);
        unsigned char zip64[end64::kSize];
        // The zip64 end record must lie directly before the locator, so its offset plus its size
        // has to equal where the locator starts; once accepted, its own offset becomes the
        // directory's end.
        if (recordOffset + end64::kSize != directory.end - locator64::kSize ||
            !ReadAt(fd, zip64, sizeof zip64, recordOffset) ||
            Load32(zip64 + end64::kSignatureAt) != end64::kSignature ||
            Load64(zip64 + end64::kEntriesOnDiskAt) != Load64(zip64 + end64::kEntriesAt)) {
            return Damaged(MessagePattern("zip64 目录记录损坏"));
        }
        directory.entries = Load64(zip64 + end64::kEntriesAt);
        directory.size = Load64(zip64 + end64::kDirectorySizeAt);
        directory.offset = Load64(zip64 + end64::kDirectoryOffsetAt);
        directory.end = recordOffset;
    }
    // The directory must end exactly where the end records begin, and every entry takes at least
    // one fixed-size record, so a count too large for the size is rejected before any record is
    // parsed.
    if (directory.offset > directory.end || directory.size != directory.end - directory.offset ||
        directory.entries > directory.size / central::kSize) {
        return Damaged(MessagePattern("zip 目录不完整"));
    }
    return std::nullopt;
}

std::optional<Message> ReadEntries(int fd, const Directory& directory, std::vector<Entry>& entries) {
    // The whole directory is read at once; FindDirectory has already tied its size to where the
    // end records begin.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(directory.size));
    if (!ReadAt(fd, bytes.data(), bytes.size(), directory.offset)) return Damaged(MessagePattern("无法读取 zip 目录"));
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < directory.entries; ++index) {
        if (at + central::kSize > bytes.size() || Load32(&bytes[at + central::kSignatureAt]) != central::kSignature) {
            return Damaged(MessagePattern("zip 目录项损坏"));
        }
        const unsigned char* record = &bytes[at];
        const std::size_t nameLength = Load16(record + central::kNameLengthAt);
        const std::size_t extraLength = Load16(record + central::kExtraLengthAt);
        // Each record is the fixed part followed by its name, extra field and comment; the next
        // record starts right after.
        const std::size_t recordSize =
            central::kSize + nameLength + extraLength + Load16(record + central::kCommentLengthAt);
        if (at + recordSize > bytes.size()) return Damaged(MessagePattern("zip 目录项损坏"));
        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(record + central::kSize), nameLength);
        entry.flags = Load16(record + central::kFlagsAt);
        entry.method = Load16(record + central::kMethodAt);
        entry.crc = Load32(record + central::kCrcAt);
        entry.compressedSize = Load32(record + central::kCompressedSizeAt);
        entry.size = Load32(record + central::kSizeAt);
        entry.localOffset = Load32(record + central::kLocalOffsetAt);
        // The plain fields are loaded first so TakeZip64Values can see which are saturated, in the
        // order size, compressed size, local header offset.
        if (!TakeZip64Values(record + central::kSize + nameLength, extraLength,
                             {&entry.size, &entry.compressedSize, &entry.localOffset})) {
            return Damaged(MessagePattern("%s 的 zip64 字段损坏"), {entry.name});
        }
        // Encrypted entries and methods other than deflate or stored are refused outright.
        if (entry.flags & kEncryptedFlag) return Damaged(MessagePattern("%s 被加密"), {entry.name});
        if (entry.method != kDeflated && entry.method != kStored)
            return Damaged(MessagePattern("%s 的压缩方式未知"), {entry.name});
        entries.push_back(std::move(entry));
        at += recordSize;
    }
    // Bytes left over after the counted records mean the count and the directory size disagree.
    if (at != bytes.size()) return Damaged(MessagePattern("zip 目录长度不符"));
    return std::nullopt;
}

// Checks the entry's local header against the directory's record; where
// the entry's data ends, in end.
std::optional<Message> CheckLocalHeader(int fd, const Entry& entry, std::uint64_t& end) {
    unsigned char header[local::kSize];
    if (!ReadAt(fd, header, sizeof header, entry.localOffset) ||
        Load32(header + local::kSignatureAt) != local::kSignature) {
        return Damaged(MessagePattern("%s 的本地文件头缺失"), {entry.name});
    }
    const std::size_t nameLength = Load16(header + local::kNameLengthAt);
    const std::size_t extraLength = Load16(header + local::kExtraLengthAt);
    // The name and extra field follow the fixed header, with lengths of their own that may differ
    // from the directory's, so they are read as a second step.
    std::vector<unsigned char> nameAndExtra(nameLength + extraLength);
    if (!ReadAt(fd, nameAndExtra.data(), nameAndExtra.size(), entry.localOffset + local::kSize)) {
        return Damaged(MessagePattern("%s 的本地文件头缺失"), {entry.name});
    }
    // A local header has no offset field, so only the two sizes can come from its zip64 block.
    std::uint64_t size = Load32(header + local::kSizeAt);
    std::uint64_t compressedSize = Load32(header + local::kCompressedSizeAt);
    if (!TakeZip64Values(nameAndExtra.data() + nameLength, extraLength, {&size, &compressedSize})) {
        return Damaged(MessagePattern("%s 的 zip64 字段损坏"), {entry.name});
    }
    const std::string_view name(reinterpret_cast<const char*>(nameAndExtra.data()), nameLength);
    // Every field set in both places must agree, compared after zip64 values have replaced
    // saturated ones.
    if (name != entry.name || Load16(header + local::kFlagsAt) != entry.flags ||
        Load16(header + local::kMethodAt) != entry.method || Load32(header + local::kCrcAt) != entry.crc ||
        size != entry.size || compressedSize != entry.compressedSize) {
        return Damaged(MessagePattern("%s 的本地文件头与目录不符"), {entry.name});
    }
    // The data starts after the header, name and extra field and runs for the directory's
    // compressed size; the caller then requires the next header to begin right there.
    end = entry.localOffset + local::kSize + nameAndExtra.size() + entry.compressedSize;
    return std::nullopt;
}

}  // namespace

std::optional<Message> ReadBackZip(int fd, const WrittenBytes& written) {
    // The byte-level comparison comes first; structure is examined only once the storage is known
    // to hold what was written.
    if (auto failure = ReadBackBytes(fd, written)) return failure;
    Directory directory;
    if (auto failure = FindDirectory(fd, written.size, directory)) return failure;
    std::vector<Entry> entries;
    if (auto failure = ReadEntries(fd, directory, entries)) return failure;
    // next is where the following entry must begin: 0 for the first, then each entry's data end.
    // E.g. an entry at 0 whose header, name and extra take 80 bytes and whose data takes 70 ends
    // at 150, so the next one must start at 150.
    std::uint64_t next = 0;
    for (const Entry& entry : entries) {
        if (entry.localOffset != next) return Damaged(MessagePattern("%s 不在前一项之后"), {entry.name});
        if (auto failure = CheckLocalHeader(fd, entry, next)) return failure;
        // Stops as soon as an entry's data runs into the directory, before any later header is
        // read.
        if (next > directory.offset) return Damaged(MessagePattern("%s 的数据不完整"), {entry.name});
    }
    // The last entry's data must reach the directory exactly; with no entries at all, the
    // directory must start at offset 0.
    if (next != directory.offset) return Damaged(MessagePattern("zip 目录之前有多余字节"));
    return std::nullopt;
}

}  // namespace quillmere::sheet
