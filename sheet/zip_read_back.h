#pragma once
// Reads a just-written zip archive back before it is given its name.
//
// The bytes must be exactly those written (ReadBackBytes: from the storage,
// not from memory), and they must be the archive the writer meant: an end
// record (and the zip64 records where the plain fields overflow) pointing
// at a central directory that ends where they begin, and for each entry in
// the directory a local header where it says, agreeing with it on name,
// method, CRC and sizes, the entries lying one after the other from the
// file's first byte up to the directory. The content of the entries is not
// parsed: the writer computed each CRC over the very bytes it deflated.

#include <optional>

#include "runtime/message.h"

#include "sheet/written_bytes.h"

namespace quillmere::sheet {

// Nothing when the file open as fd reads back whole, else what is wrong.
std::optional<Message> ReadBackZip(int fd, const WrittenBytes& written);

}  // namespace quillmere::sheet
