#pragma once
// One pause of a polling loop: tells the processor that this thread spins,
// so a sibling hardware thread runs meanwhile.
#include <thread>

namespace dorvane {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace dorvane
