#pragma once
// A zip archive written front to back into a file: each entry deflated as
// its bytes arrive, its local header completed in place when it ends, the
// central directory written by Finish.
//
// Every write is checked; the first failure (an errno) sticks and every
// later call returns it. An entry or an archive that passes what the plain
// zip fields hold gets zip64 records; smaller ones keep the plain format
// that every reader takes.
//
// The stream keeps the size and CRC-32 of every byte it leaves in the file
// (Written), so that a read-back can tell whether the storage holds exactly
// those bytes.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/written_bytes.h"

namespace quillmere::sheet {

// Where an entry lies in the archive and what its data must give.
struct ZipEntryRecord {
    std::string name;
    std::uint64_t localOffset = 0;  // of its local header
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
};

class ZipStream {
public:
    // Writes into fd from offset 0 on; fd stays the caller's.
    ZipStream(int fd, int level);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // Each returns 0 or the first errno met.
    int StartEntry(const std::string& name);
    // The entry's first bytes, which Patch may still change until
    // FinishEntry: they go out as a stored deflate block of their own ahead
    // of the deflated rest, so they lie in the file as they are. Only as
    // the entry's first write, and at most kMostPatchable bytes.
    int WritePatchable(std::string_view bytes);
    // Overwrites the patchable bytes from at on with as many new ones.
    int Patch(std::size_t at, std::string_view bytes);
    int Write(std::string_view bytes);
    int FinishEntry();
    int Finish();

    int Failure() const noexcept { return failure_; }
    // Bytes written so far.
    std::uint64_t Offset() const noexcept { return offset_; }
    // What the file holds once Finish returned 0.
    const WrittenBytes& Written() const noexcept { return written_; }
    const std::vector<ZipEntryRecord>& Entries() const noexcept { return entries_; }

    // A stored block's length field is 16 bits.
    static constexpr std::size_t kMostPatchable = 65535;

private:
    int Deflate(std::string_view bytes, int flush);
    int Put(std::string_view bytes);
    int PutAt(std::string_view bytes, std::uint64_t offset);
    int Fail(int error);

    int fd_;
    int level_;
    z_stream stream_{};
    bool streamReady_ = false;
    bool inEntry_ = false;
    std::uint64_t offset_ = 0;
    std::vector<ZipEntryRecord> entries_;
    std::vector<unsigned char> output_;
    // Of the open entry: its stored block (header and patchable bytes) as
    // it now stands, and the CRC-32 of the content and of the deflated
    // bytes that follow it.
    std::string patchable_;
    std::uint32_t restCrc_ = 0;
    std::uint64_t restSize_ = 0;
    std::uint32_t deflatedCrc_ = 0;
    // Every byte of the finished entries (and at the end the directory).
    WrittenBytes written_;
    int failure_ = 0;
};

}  // namespace quillmere::sheet
