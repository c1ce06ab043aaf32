#pragma once

// Identical files made to share their blocks instead of being moved away: every copy stays at
// its path with its name, mode, owner and times, and the kernel compares the bytes itself and
// shares nothing that differs (FIDEDUPERANGE). Possible on btrfs, XFS made with reflink and
// bcachefs, between files of one file system.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/ScanRecords.h"

namespace kelvane::StorageShare {

// Whether the file system holding `path` can share blocks between files. XFS made without
// reflink says so only when asked to share; the copies then stay, with the reason.
bool possibleAt(const std::string& path);

struct Outcome {
    // Measured from the copies' extent maps before and after.
    std::int64_t freed = 0;
    std::int64_t sharedCopies = 0;
    // Copies left as they were, each with why (a sentence).
    std::vector<std::pair<std::string, std::string>> stayed;
    bool cancelled = false;
};

// Shares the blocks of `keeper` with each of `copies`, as the scan found them: a file that is
// no longer the one found, has changed since, has another name, or is another user's stays as
// it is. `progress` gets the bytes compared so far and in all.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
Outcome share(const ScanItem& keeper, const std::vector<ScanItem>& copies, std::stop_token stop,
              const Progress& progress = {});

}  // namespace kelvane::StorageShare
