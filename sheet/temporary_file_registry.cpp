/*
 * Keeps a fixed array of slots, each holding a folder descriptor and a file name behind an atomic
 * state, which registrations claim and release and which RemoveRegisteredTemporaryFiles walks to
 * unlink what is published. A slot goes from free to claimed by compare-exchange, so two threads
 * never take the same one, and is filled and then published with a release store. The remover
 * loads each state with acquire, so a published slot's descriptor and name are fully visible to
 * it. Release sets the slot straight back to free.
 */
#include "sheet/temporary_file_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quillmere::sheet {

namespace {

// Claimed is the state while a thread fills the slot; the remover acts only on published, so it
// skips a slot whose name is half copied.
enum SlotState : int { kFree = 0, kClaimed = 1, kPublished = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    int folderDescriptor = -1;
    char name[kTemporaryPathCapacity];  // in that folder
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads slot states");

// The one piece of process-wide state of this layer: a signal handler can
// reach nothing else.
std::array<Slot, kTemporaryFileSlots> slots;

}  // namespace

// A negative descriptor or a name holding a slash leaves the handle empty without touching the
// array: names are only ever taken relative to the registered folder.
TemporaryFileRegistration::TemporaryFileRegistration(int folderDescriptor, std::string_view name) noexcept
    : slot_(folderDescriptor >= 0 && name.find('/') == std::string_view::npos ? Claim(name, folderDescriptor)
                                                                              : -1) {}

int TemporaryFileRegistration::Claim(std::string_view name, int folderDescriptor) noexcept {
    // The name and its terminating zero must fit the buffer, so 4095 bytes is the longest
    // accepted; an embedded zero would make unlinkat see a shorter name.
    if (name.empty() || name.size() >= kTemporaryPathCapacity || name.find('\0') != std::string_view::npos) return -1;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        Slot& slot = slots[index];
        // Reset on every pass because a failed exchange writes the slot's current state into
        // expected.
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
        slot.folderDescriptor = folderDescriptor;
        std::memcpy(slot.name, name.data(), name.size());
        slot.name[name.size()] = '\0';
        // The release store orders the descriptor and name writes before the state change the
        // remover looks for.
        slot.state.store(kPublished, std::memory_order_release);
        return static_cast<int>(index);
    }
    // Every slot is taken.
    return -1;
}

TemporaryFileRegistration::TemporaryFileRegistration(TemporaryFileRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

TemporaryFileRegistration& TemporaryFileRegistration::operator=(TemporaryFileRegistration&& other) noexcept {
    if (this != &other) {
        Release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void TemporaryFileRegistration::Release() noexcept {
    if (slot_ < 0) return;
    slots[static_cast<std::size_t>(slot_)].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

std::size_t RemoveRegisteredTemporaryFiles() noexcept {
    std::size_t count = 0;
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kPublished) continue;
        ::unlinkat(slot.folderDescriptor, slot.name, 0);
        // Counts each published slot whether or not unlinkat succeeded.
        ++count;
    }
    return count;
}

}  // namespace quillmere::sheet
