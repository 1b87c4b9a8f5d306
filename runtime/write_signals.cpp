/*
 * Sets both signals to SIG_IGN with an empty mask, stopping at the first sigaction that fails and
 * returning its errno.
 */
#include "runtime/write_signals.h"

#include <signal.h>

#include <cerrno>
#include <initializer_list>

namespace quillmere {

int IgnoreWriteSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        if (sigaction(signal, &ignore, nullptr) != 0) return errno;
    }
    return 0;
}

}  // namespace quillmere
