/*
 * Opens a TIFF with libtiff over a ByteStream so that oversized tag counts are hidden and
 * libtiff's messages are kept, not printed. The constructor first builds the TiffTagBound (which
 * scans the first directory and seeks the stream back to 0), then makes itself the thread's
 * current client, installs the process-wide handlers once, and only then opens the file. Read
 * masks every byte range the bound hid, and KeepError files the first message under the current
 * client when its handle matches. Clients on one thread must be destroyed in reverse order of
 * construction, since each restores the one it displaced.
 */
#include "image/tiff_client.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>

namespace quillmere::image {

namespace {

// The client whose handle this thread is using. Other libtiff users in the
// process pass other client data, which is never taken for a client.
thread_local TiffClient* tCurrentClient = nullptr;

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) { return -1; }
int CloseNothing(thandle_t) { return 0; }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}
void IgnoreWarning(thandle_t, const char*, const char*, va_list) {}

}  // namespace

// The initialiser order matters: bound_ reads and rewinds the stream before TIFFClientOpen first
// reads it, and this client is current before the open, so open-time errors reach KeepError.
TiffClient::TiffClient(ByteStream& stream, const char* mode)
    : stream_(stream), bound_(stream, kLargestTagValue), previous_(std::exchange(tCurrentClient, this)) {
    // Set once, before the first open, and never changed.
    static const bool silenced = [] {
        // Clearing the plain handlers leaves only the Ext ones to run, so nothing is printed; the
        // function-local static makes this happen once, even with threads racing.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(KeepError);
        TIFFSetWarningHandlerExt(IgnoreWarning);
        return true;
    }();
    (void)silenced;
    tiff_ = TIFFClientOpen("tiff", mode, this, Read, WriteNothing, Seek, CloseNothing, Size, MapNothing, UnmapNothing);
}

TiffClient::~TiffClient() {
    // Closed while this client is still current, so any error raised during the close is still
    // kept here.
    if (tiff_ != nullptr) TIFFClose(tiff_);
    tCurrentClient = previous_;
}

tmsize_t TiffClient::Read(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    auto* client = static_cast<TiffClient*>(handle);
    // The absolute offset is taken before reading, because Mask works in file offsets and zeroes
    // the hidden count bytes that fall inside [at, at + got).
    const auto at = static_cast<std::uint64_t>(client->stream_.Tell());
    const std::size_t got = client->stream_.Read(buffer, 1, static_cast<std::size_t>(size));
    client->bound_.Mask(at, static_cast<unsigned char*>(buffer), got);
    return static_cast<tmsize_t>(got);
}

toff_t TiffClient::Seek(thandle_t handle, toff_t offset, int whence) {
    ByteStream& stream = static_cast<TiffClient*>(handle)->stream_;
    const SeekOrigin origin = whence == SEEK_CUR   ? SeekOrigin::Current
                              : whence == SEEK_END ? SeekOrigin::End
                                                   : SeekOrigin::Begin;
    // An offset that no int64 holds, or a failed seek, gives libtiff its failure value of all
    // ones; an unknown whence is treated as SEEK_SET.
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()) ||
        !stream.Seek(static_cast<std::int64_t>(offset), origin)) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(stream.Tell());
}

toff_t TiffClient::Size(thandle_t handle) {
    return static_cast<toff_t>(static_cast<TiffClient*>(handle)->stream_.Size());
}

void TiffClient::KeepError(thandle_t handle, const char* module, const char* format, va_list arguments) {
    TiffClient* client = tCurrentClient;
    // Drops the message when no client is current, when the handle belongs to some other libtiff
    // user, or when a first error is already kept.
    if (client == nullptr || handle != client || !client->firstError_.empty()) return;
    char message[512];
    // A message longer than 511 bytes is truncated by vsnprintf.
    std::vsnprintf(message, sizeof message, format, arguments);
    client->firstError_ = std::string(module != nullptr ? module : "") + ": " + message;
}

}  // namespace quillmere::image
