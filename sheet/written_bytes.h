#pragma once
// What a file must hold, as its writer put it out, and the read-back that
// tells whether the storage holds exactly that.
//
// The writer counts every byte it leaves in the file and keeps their
// CRC-32 in file order. Before the file gets its name it is synced, its
// cached pages are dropped (so the read comes from the disk or the share,
// not from this machine's memory) and it is read back whole and compared.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/message.h"

namespace quillmere::sheet {

struct WrittenBytes {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // CRC-32 of all of them, in file order

    void Add(std::string_view bytes);
    // Adds length bytes whose own CRC-32 is crcOfThem.
    void Add(std::uint32_t crcOfThem, std::uint64_t length);

    friend bool operator==(const WrittenBytes&, const WrittenBytes&) = default;
};

// Reads the file open as fd (synced) back from its storage. Nothing when it
// holds exactly written, else what differs.
std::optional<Message> ReadBackBytes(int fd, const WrittenBytes& written);

// The start every reason a read-back gives has: 读回校验失败：
Message ReadBackFailed();

}  // namespace quillmere::sheet
