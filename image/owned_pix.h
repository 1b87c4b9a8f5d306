#pragma once
// One owner for each Leptonica object: a unique_ptr whose deleter is the
// library's own destroy function, so a PIX, BOXA or NUMA is freed once
// whatever path leaves the scope.

#include <memory>

#include <leptonica/allheaders.h>

namespace quillmere::image {

struct PixDeleter {
    void operator()(PIX* pix) const noexcept { pixDestroy(&pix); }
};
struct NumaDeleter {
    void operator()(NUMA* numa) const noexcept { numaDestroy(&numa); }
};
struct BoxaDeleter {
    void operator()(BOXA* boxa) const noexcept { boxaDestroy(&boxa); }
};

using OwnedPix = std::unique_ptr<PIX, PixDeleter>;
using OwnedNuma = std::unique_ptr<NUMA, NumaDeleter>;
using OwnedBoxa = std::unique_ptr<BOXA, BoxaDeleter>;

// Leptonica reports through messages it prints itself; the measures report
// through their results, so its messages are switched off once per process
// before the first call.
void SilenceLeptonica();

}  // namespace quillmere::image
