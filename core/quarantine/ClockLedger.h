#pragma once

// Time that really went by, as far as the machine can tell. The wall clock can be set to any
// date, so a quarantine that aged its batches by it would purge them when the clock jumps
// forward. The ledger keeps the latest trusted time with the boot clock it was read at:
// - within one boot, the boot clock measures what went by, whatever the wall clock says;
// - across boots only the wall clock is left; a wall clock earlier than the trusted time ages
//   nothing, a later one is believed (the machine was off meanwhile).
// The trusted time never goes back.

#include <functional>
#include <string>

#include "platform/BootClock.h"
#include "platform/Date.h"

namespace kelvane {

struct ClockLedger {
    std::string file;
    std::function<Date()> wallClock = [] { return now(); };
    std::function<platform::BootClock()> bootClock = platform::readBootClock;

    // The trusted time now; records it when `record` (and the file's folder exists). A missing
    // or damaged ledger starts from the wall clock.
    Date trustedNow(bool record = true) const;
};

}  // namespace kelvane
