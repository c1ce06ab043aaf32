#include "platform/BootClock.h"

#include <time.h>

#include <charconv>
#include <string>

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
    // /proc/uptime is the same clock read from the kernel itself, which no preloaded library
    // that fakes clock_gettime can shift; the call is the fallback.
    try {
        const auto text = readFile("/proc/uptime", 128);
        double seconds = 0;
        const auto end = text.find(' ');
        // from_chars: the locale's decimal mark must not decide how the kernel's text reads.
        if (end != std::string::npos &&
            std::from_chars(text.data(), text.data() + end, seconds).ptr == text.data() + end &&
            seconds >= 0 && seconds < 1e10) {
            clock.sinceBoot = std::chrono::microseconds{static_cast<long long>(seconds * 1e6)};
            return clock;
        }
    } catch (const std::exception&) {
        // The clock below, then.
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
