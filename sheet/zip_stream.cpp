/*
 * Writes a zip archive into a file descriptor front to back with pwrite, deflating each entry's
 * content as it arrives through one raw zlib stream that is reused across entries. StartEntry
 * writes a local header with zero CRC and sizes plus a reserved extra field. The optional
 * WritePatchable block and Write's deflated bytes follow, and FinishEntry rewrites that header in
 * place with the final values. Finish then appends the central directory built from entries_ and
 * the end records. Calls out of that order fail with EINVAL, the first error sticks through Fail,
 * and written_ gets each finished entry's bytes in file order.
 */
#include "sheet/zip_stream.h"

#include <unistd.h>

#include <cerrno>

#include "sheet/zip_format.h"

namespace quillmere::sheet {

namespace {

using namespace zip;

// An extra field readers skip, reserved in every local header so that a
// zip64 record fits there if the entry turns out to need one.
constexpr std::uint16_t kPaddingExtraId = 0xD935;
// This length does not change with the sizes, whether the field holds padding or zip64 values, so
// rewriting the header never moves the data after it.
constexpr std::size_t kReservedExtraSize = 20;  // id, length, two 8-byte sizes
// 1980-01-01 00:00, the earliest time a zip entry can carry.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Size of the buffer deflate writes into; each filled buffer is written out before deflate
// continues.
constexpr std::size_t kOutputChunk = 256 * 1024;
// A stored deflate block that is not the last: a byte holding BFINAL 0 and
// BTYPE 00 (padded to the byte's end), then the length and its complement.
constexpr std::size_t kStoredBlockHeaderSize = 5;

// A value at or above kMax32 is written as kMax32, which tells a reader that the true value is in
// the zip64 extra field; a 5 GB size, for one, is stored as kMax32.
std::uint32_t Clamp32(std::uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value); }

// Continues a running CRC-32 over bytes; passing 0 starts a new one.
std::uint32_t Crc(std::uint32_t crc, std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Depends only on the name and never on the sizes, so the header can be written before the sizes
// are known and rewritten later at the same length.
std::size_t LocalHeaderSize(const ZipEntryRecord& entry) {
    return local::kSize + entry.name.size() + kReservedExtraSize;
}

// A local header has no offset field, so only the two sizes decide.
bool NeedsZip64(const ZipEntryRecord& entry) { return entry.size >= kMax32 || entry.compressedSize >= kMax32; }

// The entry's local header: while it is written, with its sizes and CRC
// still zero; when it is finished, as they came out.
std::string LocalHeader(const ZipEntryRecord& entry) {
    // From StartEntry every value is still zero and zip64 is false; FinishEntry calls this again
    // with the final values.
    const bool zip64 = NeedsZip64(entry);
    std::string header = Record(LocalHeaderSize(entry));
    Store32(Field(header, local::kSignatureAt), local::kSignature);
    Store16(Field(header, local::kVersionNeededAt), zip64 ? kVersionZip64 : kVersionPlain);
    Store16(Field(header, local::kFlagsAt), kUtf8NamesFlag);
    Store16(Field(header, local::kMethodAt), kDeflated);
    Store16(Field(header, local::kDateAt), kDosDate);
    Store32(Field(header, local::kCrcAt), entry.crc);
    // With zip64, both 32-bit sizes are saturated and both real sizes go into the extra field,
    // size first, in the order the read-back takes them.
    Store32(Field(header, local::kCompressedSizeAt), zip64 ? kMax32 : static_cast<std::uint32_t>(entry.compressedSize));
    Store32(Field(header, local::kSizeAt), zip64 ? kMax32 : static_cast<std::uint32_t>(entry.size));
    Store16(Field(header, local::kNameLengthAt), static_cast<std::uint16_t>(entry.name.size()));
    Store16(Field(header, local::kExtraLengthAt), kReservedExtraSize);
    header.replace(local::kSize, entry.name.size(), entry.name);
    unsigned char* const reserved = Field(header, local::kSize + entry.name.size());
    // Without zip64, the reserved space is an extra field under an id readers skip, so the header
    // is valid at either stage.
    Store16(reserved + extra::kIdAt, zip64 ? extra::kZip64Id : kPaddingExtraId);
    Store16(reserved + extra::kLengthAt, kReservedExtraSize - extra::kHeaderSize);
    if (zip64) {
        Store64(reserved + extra::kHeaderSize, entry.size);
        Store64(reserved + extra::kHeaderSize + 8, entry.compressedSize);
    }
    return header;
}

// The central record gets a zip64 block only for the values that overflow, in the order size,
// compressed size, local offset; an entry at offset 6 GB with small sizes carries just its offset
// there.
std::string DirectoryEntry(const ZipEntryRecord& entry) {
    std::string zip64;
    const auto add64 = [&zip64](std::uint64_t value) {
        std::string field = Record(8);
        Store64(Field(field, 0), value);
        zip64 += field;
    };
    // These thresholds match Clamp32, so every field written as kMax32 below has its 64-bit value
    // in this block.
    if (entry.size >= kMax32) add64(entry.size);
    if (entry.compressedSize >= kMax32) add64(entry.compressedSize);
    if (entry.localOffset >= kMax32) add64(entry.localOffset);
    std::string extraField;
    if (!zip64.empty()) {
        extraField = Record(extra::kHeaderSize);
        Store16(Field(extraField, extra::kIdAt), extra::kZip64Id);
        Store16(Field(extraField, extra::kLengthAt), static_cast<std::uint16_t>(zip64.size()));
        extraField += zip64;
    }
    // The version is chosen per entry: only records carrying a zip64 block claim the zip64
    // version.
    const std::uint16_t version = extraField.empty() ? kVersionPlain : kVersionZip64;
    std::string record = Record(central::kSize);
    Store32(Field(record, central::kSignatureAt), central::kSignature);
    Store16(Field(record, central::kVersionMadeByAt), version);  // MS-DOS attributes
    Store16(Field(record, central::kVersionNeededAt), version);
    Store16(Field(record, central::kFlagsAt), kUtf8NamesFlag);
    Store16(Field(record, central::kMethodAt), kDeflated);
    Store16(Field(record, central::kDateAt), kDosDate);
    Store32(Field(record, central::kCrcAt), entry.crc);
    Store32(Field(record, central::kCompressedSizeAt), Clamp32(entry.compressedSize));
    Store32(Field(record, central::kSizeAt), Clamp32(entry.size));
    Store16(Field(record, central::kNameLengthAt), static_cast<std::uint16_t>(entry.name.size()));
    Store16(Field(record, central::kExtraLengthAt), static_cast<std::uint16_t>(extraField.size()));
    Store32(Field(record, central::kLocalOffsetAt), Clamp32(entry.localOffset));
    return record + entry.name + extraField;
}

}  // namespace

// output_ is allocated once and reused by every Deflate call.
ZipStream::ZipStream(int fd, int level) : fd_(fd), level_(level), output_(kOutputChunk) {}

// The zlib stream exists only after a StartEntry has initialised it, so only then is it released.
ZipStream::~ZipStream() {
    if (streamReady_) deflateEnd(&stream_);
}

// Keeps the first error only; an error of 0 becomes EIO so a failure can never read as success,
// and later calls get the stored one.
int ZipStream::Fail(int error) {
    if (failure_ == 0) failure_ = error != 0 ? error : EIO;
    return failure_;
}

// offset_ advances only after a complete write, so it stays equal to the bytes appended through
// Put.
int ZipStream::Put(std::string_view bytes) {
    if (failure_ != 0) return failure_;
    if (const int error = PutAt(bytes, offset_); error != 0) return error;
    offset_ += bytes.size();
    return 0;
}

// Writes at an explicit offset without moving offset_, which lets FinishEntry and Patch rewrite
// earlier bytes. A partial write continues where it stopped, and a write of 0 bytes is reported as
// ENOSPC so the loop ends.
int ZipStream::PutAt(std::string_view bytes, std::uint64_t offset) {
    if (failure_ != 0) return failure_;
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail(errno);
        if (put == 0) return Fail(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += static_cast<std::uint64_t>(put);
    }
    return 0;
}

int ZipStream::StartEntry(const std::string& name) {
    if (failure_ != 0) return failure_;
    if (inEntry_) return Fail(EINVAL);
    if (!streamReady_) {
        // Negative window bits give raw deflate data with no zlib header or trailer, the form a
        // zip entry stores; later entries reset the same stream instead of creating a new one.
        if (deflateInit2(&stream_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return Fail(ENOMEM);
        streamReady_ = true;
    } else if (deflateReset(&stream_) != Z_OK) {
        return Fail(EIO);
    }
    // The offset is taken before the header goes out, so it points at the header.
    entries_.push_back(ZipEntryRecord{name, offset_, 0, 0, 0});
    // Per-entry state starts empty: no patchable block, no content CRC or size, no CRC of deflated
    // bytes.
    patchable_.clear();
    restCrc_ = 0;
    restSize_ = 0;
    deflatedCrc_ = 0;
    inEntry_ = true;
    return Put(LocalHeader(entries_.back()));
}

int ZipStream::WritePatchable(std::string_view bytes) {
    if (failure_ != 0) return failure_;
    const ZipEntryRecord& entry = entries_.back();
    // A compressedSize still at 0 means nothing of the entry has been written yet, so this block
    // comes first; more than kMostPatchable bytes would not fit the 16-bit length.
    if (!inEntry_ || !patchable_.empty() || entry.compressedSize != 0 || bytes.size() > kMostPatchable) {
        return Fail(EINVAL);
    }
    const auto length = static_cast<std::uint16_t>(bytes.size());
    // Byte 0 stays as Record made it, the non-final stored block header, with LEN at 1 and its
    // one's complement at 3: 10 bytes give LEN 0x000A and 0xFFF5. A stored block ends on a byte
    // boundary, so deflate's own blocks can follow it in the same stream.
    patchable_ = Record(kStoredBlockHeaderSize);
    Store16(Field(patchable_, 1), length);
    Store16(Field(patchable_, 3), static_cast<std::uint16_t>(~length));
    patchable_ += bytes;
    // compressedSize includes the block header, and Deflate adds its output on top of this.
    entries_.back().compressedSize = patchable_.size();
    return Put(patchable_);
}

int ZipStream::Patch(std::size_t at, std::string_view bytes) {
    if (failure_ != 0) return failure_;
    // Only bytes inside the patchable region may change: with 100 patchable bytes, 4 bytes at 96
    // fit but 4 at 97 fail with EINVAL. The second test subtracts so that at plus the size cannot
    // overflow.
    const std::size_t patchableSize = patchable_.empty() ? 0 : patchable_.size() - kStoredBlockHeaderSize;
    if (!inEntry_ || at > patchableSize || bytes.size() > patchableSize - at) return Fail(EINVAL);
    // The copy in memory changes too, since FinishEntry takes the CRC and written_'s bytes from
    // it.
    patchable_.replace(kStoredBlockHeaderSize + at, bytes.size(), bytes);
    const ZipEntryRecord& entry = entries_.back();
    // The block's content starts after the fixed-length local header and the stored block header.
    return PutAt(bytes, entry.localOffset + LocalHeaderSize(entry) + kStoredBlockHeaderSize + at);
}

int ZipStream::Deflate(std::string_view bytes, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    // Each pass offers deflate the whole buffer and writes out whatever it produced. The loop
    // repeats while the buffer came back full, since more output may be pending, and under
    // Z_FINISH until deflate reports the stream's end.
    do {
        stream_.next_out = output_.data();
        stream_.avail_out = static_cast<uInt>(output_.size());
        const int status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) return Fail(EIO);
        const std::string_view made(reinterpret_cast<const char*>(output_.data()), output_.size() - stream_.avail_out);
        if (const int error = Put(made); error != 0) return error;
        // deflatedCrc_ covers the compressed bytes as they lie in the file, not the content, so
        // written_ can account for them without keeping them.
        deflatedCrc_ = Crc(deflatedCrc_, made);
        entries_.back().compressedSize += made.size();
        if (flush == Z_FINISH && status == Z_STREAM_END) break;
    } while (stream_.avail_out == 0 || (flush == Z_FINISH));
    return 0;
}

int ZipStream::Write(std::string_view bytes) {
    if (failure_ != 0) return failure_;
    if (!inEntry_) return Fail(EINVAL);
    // zlib counts in uInt; feed large texts in pieces.
    constexpr std::size_t kPiece = 1u << 30;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kPiece);
        // restCrc_ and restSize_ follow only the uncompressed content given here; the patchable
        // bytes join at FinishEntry, after any Patch.
        restCrc_ = Crc(restCrc_, piece);
        restSize_ += piece.size();
        if (const int error = Deflate(piece, Z_NO_FLUSH); error != 0) return error;
        bytes.remove_prefix(piece.size());
    }
    return 0;
}

int ZipStream::FinishEntry() {
    if (failure_ != 0) return failure_;
    if (!inEntry_) return Fail(EINVAL);
    // Z_FINISH flushes what deflate still holds and ends the entry's stream.
    if (const int error = Deflate({}, Z_FINISH); error != 0) return error;
    inEntry_ = false;
    ZipEntryRecord& entry = entries_.back();
    const std::string_view patched =
        patchable_.empty() ? std::string_view() : std::string_view(patchable_).substr(kStoredBlockHeaderSize);
    // crc32_combine gives the CRC of the patched bytes followed by the later content, as if
    // computed over both in a row: patched "ab" and rest "cd" give the CRC of "abcd". The patched
    // bytes are read only now, so every Patch counts.
    entry.crc = static_cast<std::uint32_t>(crc32_combine(Crc(0, patched), restCrc_, static_cast<z_off_t>(restSize_)));
    entry.size = patched.size() + restSize_;
    // It has the same length as the header StartEntry wrote, so the rewrite covers exactly that
    // header.
    const std::string header = LocalHeader(entry);
    if (const int error = PutAt(header, entry.localOffset); error != 0) return error;
    // The entry's bytes are final now: they join the file's checksum in order.
    written_.Add(header);
    written_.Add(patchable_);
    // The deflated bytes after the stored block enter by their CRC and length, after the header
    // and the block, in the order they lie in the file.
    written_.Add(deflatedCrc_, entry.compressedSize - patchable_.size());
    return 0;
}

int ZipStream::Finish() {
    if (failure_ != 0) return failure_;
    if (inEntry_) return Fail(EINVAL);
    // The directory starts where the last entry's data ended.
    const std::uint64_t directoryOffset = offset_;
    std::string directory;
    for (const ZipEntryRecord& entry : entries_) directory += DirectoryEntry(entry);
    const std::uint64_t directorySize = directory.size();
    const std::uint64_t count = entries_.size();
    // Any of these overflowing the plain end record's fields calls for the zip64 records; 70000
    // entries, for one, exceed the 16-bit count.
    const bool zip64 = directoryOffset >= kMax32 || directorySize >= kMax32 || count >= kMax16;
    if (zip64) {
        std::string record = Record(end64::kSize);
        Store32(Field(record, end64::kSignatureAt), end64::kSignature);
        // The record size excludes the 4-byte signature and the 8-byte size field itself.
        Store64(Field(record, end64::kRecordSizeAt), end64::kSize - 12);
        Store16(Field(record, end64::kVersionMadeByAt), kVersionZip64);
        Store16(Field(record, end64::kVersionNeededAt), kVersionZip64);
        Store64(Field(record, end64::kEntriesOnDiskAt), count);
        Store64(Field(record, end64::kEntriesAt), count);
        Store64(Field(record, end64::kDirectorySizeAt), directorySize);
        Store64(Field(record, end64::kDirectoryOffsetAt), directoryOffset);
        std::string locator = Record(locator64::kSize);
        Store32(Field(locator, locator64::kSignatureAt), locator64::kSignature);
        // The zip64 end record is appended directly after the directory, and the locator points
        // there, where the read-back expects it.
        Store64(Field(locator, locator64::kEndOffsetAt), directoryOffset + directorySize);
        Store32(Field(locator, locator64::kDisksAt), 1);
        directory += record + locator;
    }
    // The plain end record always comes last; its overflowing fields are saturated so readers turn
    // to the zip64 record.
    const auto count16 = static_cast<std::uint16_t>(count >= kMax16 ? kMax16 : count);
    std::string record = Record(end::kSize);
    Store32(Field(record, end::kSignatureAt), end::kSignature);
    Store16(Field(record, end::kEntriesOnDiskAt), count16);
    Store16(Field(record, end::kEntriesAt), count16);
    Store32(Field(record, end::kDirectorySizeAt), Clamp32(directorySize));
    Store32(Field(record, end::kDirectoryOffsetAt), Clamp32(directoryOffset));
    directory += record;
    // Directory, any zip64 records and the end record go out in one Put and join written_ only
    // once written.
    if (const int error = Put(directory); error != 0) return error;
    written_.Add(directory);
    return 0;
}

}  // namespace quillmere::sheet
