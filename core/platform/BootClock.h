#pragma once

// The kernel's clock since boot, which neither the user nor a time service can set: time
// measured on it between two readings of the same boot is time that really went by.

#include <chrono>
#include <string>

namespace kelvane::platform {

struct BootClock {
    // The kernel's random ID of this boot; empty when it cannot be read.
    std::string bootID;
    // CLOCK_BOOTTIME: counts while suspended too, never steps.
    std::chrono::microseconds sinceBoot{0};
};

BootClock readBootClock();

}  // namespace kelvane::platform
