#include "ProcessLimits.h"

#include <sys/resource.h>

namespace dorvane {

unsigned long raiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t previous = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = previous;
    }
    return static_cast<unsigned long>(limit.rlim_cur);
}

}  // namespace dorvane
