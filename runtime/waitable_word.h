#pragma once
// A 32-bit atomic word a thread can sleep on until another changes it: the
// kernel's futex under a plain std::atomic, for hand-overs that must cost
// next to nothing when nobody sleeps. A notify makes a system call only
// while some thread is asleep on the word (or about to be).

#include <atomic>
#include <cstdint>

namespace quillmere {

class WaitableWord {
public:
    WaitableWord() = default;
    explicit WaitableWord(std::uint32_t value) : value_(value) {}
    WaitableWord(const WaitableWord&) = delete;
    WaitableWord& operator=(const WaitableWord&) = delete;

    std::uint32_t Load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return value_.load(order);
    }
    // Stores are sequentially consistent: a notify that follows must see
    // every waiter that could have read the old value.
    void Store(std::uint32_t value) noexcept { value_.store(value); }
    std::uint32_t Add(std::uint32_t increment) noexcept { return value_.fetch_add(increment) + increment; }

    // Returns once the word no longer holds `old` (at once when it does not
    // now). The word's new value is seen with acquire ordering.
    void WaitWhile(std::uint32_t old) const noexcept;
    void NotifyOne() noexcept;
    void NotifyAll() noexcept;

private:
    std::atomic<std::uint32_t> value_{0};
    mutable std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace quillmere
