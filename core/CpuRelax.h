#pragma once
// Polling for a condition another thread makes true, where that usually
// happens sooner than a sleeping thread could be woken.
#include <chrono>
#include <thread>

namespace dorvane {

// One pause of a polling loop: tells the processor that this thread spins,
// so a sibling hardware thread runs meanwhile.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls `ready` until it holds or `deadline` has passed (the clock is read
// only every 64 polls); returns whether it holds.
template <class Ready>
bool pollUntil(std::chrono::steady_clock::time_point deadline, Ready&& ready) {
    for (unsigned polls = 1; !ready(); ++polls) {
        cpuRelax();
        if (polls % 64 == 0 && std::chrono::steady_clock::now() > deadline) return ready();
    }
    return true;
}

}  // namespace dorvane
