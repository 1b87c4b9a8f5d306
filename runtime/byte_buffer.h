#pragma once
// A heap block of bytes left uninitialised, for buffers that a read fills
// before anything looks at them: zeroing them first would only cost time.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace quillmere {

struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
};
using ByteBuffer = std::unique_ptr<unsigned char[], FreeBytes>;

// Throws std::bad_alloc when there is no memory, as new would.
inline ByteBuffer AllocateBytes(std::size_t size) {
    ByteBuffer buffer(static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size)));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

}  // namespace quillmere
