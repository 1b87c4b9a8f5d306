/*
 * Accumulates the length and CRC-32 of bytes in the order written, and checks a file against them
 * by reading it back whole and comparing both. Two sums agree only when the file has the same
 * length and, barring a CRC collision, the same bytes.
 */
#include "sheet/written_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

#include "sheet/failure_reason.h"

namespace quillmere::sheet {

namespace {

constexpr std::size_t kReadSize = 1 << 20;

}  // namespace

void WrittenBytes::Add(std::string_view bytes) {
    // crc32_z extends the running CRC; the struct's starting value 0 is zlib's initial CRC, so no
    // separate start step is needed.
    crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    size += bytes.size();
}

void WrittenBytes::Add(std::uint32_t crcOfThem, std::uint64_t length) {
    // crc32_combine appends a block known only by its CRC and length, giving the same result as
    // adding its bytes one by one.
    crc = static_cast<std::uint32_t>(crc32_combine(crc, crcOfThem, static_cast<z_off_t>(length)));
    size += length;
}

Message ReadBackFailed() { return Message(MessagePattern("读回校验失败：")); }

std::optional<Message> ReadBackBytes(int fd, const WrittenBytes& written) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return ReadBackFailed().Then(FailureReason(errno));
    // A wrong length is reported before any byte is read.
    if (static_cast<std::uint64_t>(status.st_size) != written.size) {
        return ReadBackFailed().Then(MessagePattern("文件长度为%s字节，应为%s字节"),
                                     {std::to_string(status.st_size), std::to_string(written.size)});
    }
    // Without this the pages just written would be read from memory; a
    // file system that keeps no cache, or cannot drop it, is read as it is.
    static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED));
    // One MiB, left uninitialised since pread fills only what it returns and only that many bytes
    // are added.
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadSize);
    WrittenBytes read;
    while (read.size < written.size) {
        const ssize_t got = ::pread(fd, buffer.get(), kReadSize, static_cast<off_t>(read.size));
        // An interrupted read is retried at the same offset.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadBackFailed().Then(FailureReason(errno));
        // The file ended early (it shrank after fstat); the size check below reports how much was
        // read.
        if (got == 0) break;
        read.Add(std::string_view(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(got)));
    }
    if (read.size != written.size) {
        return ReadBackFailed().Then(MessagePattern("只读到%s字节，应为%s字节"),
                                     {std::to_string(read.size), std::to_string(written.size)});
    }
    // Same length but different content.
    if (read.crc != written.crc) return ReadBackFailed().Then(MessagePattern("磁盘上的内容与写入的不同"));
    return std::nullopt;
}

}  // namespace quillmere::sheet
