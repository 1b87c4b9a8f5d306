/*
 * Computes SM3 and SHA-256 over a whole stream in a single pass. Both contexts are started, the
 * stream is rewound and told it will be read whole, and each chunk read into a per-thread 256 KiB
 * buffer is fed to both digests; the result holds both 32-byte values, or no value and a reason
 * text. DigestHex renders one digest as lowercase hex.
 */
#include "runtime/file_digests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "runtime/byte_buffer.h"
#include "runtime/digest_algorithms.h"

namespace quillmere {

namespace {

// Large enough that the read, not the call, costs the time; small enough to
// stay in the cache of the core that hashes it.
constexpr std::size_t kChunkSize = 256 * 1024;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext StartDigest(const EVP_MD* algorithm) {
    DigestContext context(EVP_MD_CTX_new());
    // A null algorithm, meaning the library lacks it, yields a null context too; the context
    // allocated here is then freed by DigestContextFree.
    if (!context || algorithm == nullptr || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) return nullptr;
    return context;
}

bool FinishDigest(EVP_MD_CTX* context, std::array<std::uint8_t, 32>& digest) {
    unsigned int length = 0;
    // The length check also requires exactly 32 bytes, the size both SM3 and SHA-256 produce.
    return EVP_DigestFinal_ex(context, digest.data(), &length) == 1 && length == digest.size();
}

DigestResult Failed(std::string reason) { return DigestResult{std::nullopt, std::move(reason)}; }

}  // namespace

DigestResult DigestStream(ByteStream& stream) {
    DigestContext sm3 = StartDigest(Sm3Algorithm());
    DigestContext sha256 = StartDigest(Sha256Algorithm());
    if (!sm3 || !sha256) return Failed("摘要算法不可用");
    if (!stream.Seek(0, SeekOrigin::Begin)) return Failed("无法回到文件开头");
    stream.WillReadWhole();

    // Allocated once per thread and reused by every later call on that thread, so concurrent
    // digests never share a buffer.
    thread_local const auto buffer = AllocateBytes(kChunkSize);
    const std::int64_t size = stream.Size();
    std::int64_t done = 0;
    // The loop is bounded by the size the stream reports: bytes added after it was measured are
    // not hashed, and a stream that ends early reads 0 and is reported as incomplete below.
    while (done < size) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size - done, kChunkSize));
        const std::size_t got = stream.Read(buffer.get(), 1, wanted);
        if (got == 0) break;
        if (EVP_DigestUpdate(sm3.get(), buffer.get(), got) != 1 ||
            EVP_DigestUpdate(sha256.get(), buffer.get(), got) != 1) {
            return Failed("摘要计算失败");
        }
        done += static_cast<std::int64_t>(got);
    }
    if (done < size) return Failed("文件未能完整读取");

    FileDigests digests;
    if (!FinishDigest(sm3.get(), digests.sm3) || !FinishDigest(sha256.get(), digests.sha256)) {
        return Failed("摘要计算失败");
    }
    return DigestResult{digests, {}};
}

std::string DigestHex(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        // Each byte becomes two characters, high nibble first: 0xA7 gives "a7".
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace quillmere
