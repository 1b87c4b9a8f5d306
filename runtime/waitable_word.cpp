#include "runtime/waitable_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace quillmere {

namespace {

// The futex calls look at the atomic's own 32 bits, as the standard
// library's own waiting does on Linux.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t old) noexcept {
    // EAGAIN (the word changed meanwhile) and EINTR both send the caller
    // back to look at the word again.
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}

void FutexWake(const std::atomic<std::uint32_t>& word, int count) noexcept {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

void WaitableWord::WaitWhile(std::uint32_t old) const noexcept {
    if (value_.load(std::memory_order_acquire) != old) return;
    // Counted as a sleeper before the last look at the word: a notifier that
    // stores after that look then sees the count and makes its call.
    sleepers_.fetch_add(1);
    while (value_.load() == old) FutexWait(value_, old);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void WaitableWord::NotifyOne() noexcept {
    if (sleepers_.load() != 0) FutexWake(value_, 1);
}

void WaitableWord::NotifyAll() noexcept {
    if (sleepers_.load() != 0) FutexWake(value_, INT_MAX);
}

}  // namespace quillmere
