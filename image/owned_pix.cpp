/*
 * Switches Leptonica's printed messages off once per process, whichever thread calls first.
 */
#include "image/owned_pix.h"

#include <mutex>

namespace quillmere::image {

void SilenceLeptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

}  // namespace quillmere::image
