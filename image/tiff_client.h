#pragma once
// A TIFF opened by libtiff over a ByteStream. Two things every libtiff from
// Debian 11's 4.2 on must be made to do alike:
// - no tag value over a bound is read (TiffTagBound), since only libtiff
//   4.5 and later take a per-handle allocation limit;
// - libtiff's messages are kept, never printed: its process-wide handlers
//   (per-handle ones also came only with 4.5) are set once to keep each
//   message for the handle the calling thread has open.
// The handle must be used on the thread that opened it.

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "image/tiff_tag_bound.h"
#include "runtime/byte_stream.h"

namespace quillmere::image {

class TiffClient {
public:
    // mode: libtiff's open mode ("r", "rO", ...); get() is null when the
    // open failed, with firstError saying why.
    TiffClient(ByteStream& stream, const char* mode);
    ~TiffClient();
    TiffClient(const TiffClient&) = delete;
    TiffClient& operator=(const TiffClient&) = delete;

    TIFF* get() const noexcept { return tiff_; }
    // libtiff's first error message, for a reason shown to no operator.
    const std::string& firstError() const noexcept { return firstError_; }

    // A single tag value larger than this is not read: no probe or measure
    // needs one of that size, and reading it would cost its size in memory.
    static constexpr std::uint64_t kLargestTagValue = 64 * 1024 * 1024;

private:
    static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size);
    static toff_t Seek(thandle_t handle, toff_t offset, int whence);
    static toff_t Size(thandle_t handle);
    static void KeepError(thandle_t handle, const char* module, const char* format, va_list arguments);

    ByteStream& stream_;
    TiffTagBound bound_;
    std::string firstError_;
    TiffClient* previous_;  // the thread's client before this one
    TIFF* tiff_ = nullptr;
};

}  // namespace quillmere::image
