#include "platform/BootClock.h"

#include <time.h>

#include "platform/FileIO.h"

namespace kelvane::platform {

BootClock readBootClock() {
    BootClock clock;
    try {
        auto id = readFile("/proc/sys/kernel/random/boot_id", 64);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
            id.pop_back();
        }
        clock.bootID = id;
    } catch (const std::exception&) {
        // Without an ID two readings are never taken for the same boot.
    }
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) == 0) {
        clock.sinceBoot = std::chrono::seconds{ts.tv_sec} +
                          std::chrono::microseconds{static_cast<long long>(ts.tv_nsec) / 1000};
    } else {
        clock.bootID.clear();
    }
    return clock;
}

}  // namespace kelvane::platform
