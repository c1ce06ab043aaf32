#pragma once

// What the scanning features share: their budgets and how a completion tells whether it still
// belongs to the newest task of its kind. Each scan's completion clears the handle, the busy
// flag and the progress only while they are its own, so a scan started right after a stop
// keeps its state when the stopped one reports back.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "files/SafetyPolicy.h"
#include "scan/CleanScanner.h"

namespace kelvane::scantask {

inline constexpr int quickItemsPerRule = 8'000;
inline constexpr int deepItemsPerRule = 20'000;
inline constexpr int largeFileLimit = 2'000;
// Thresholds are in the unit sizes are shown in.
inline constexpr std::int64_t megabyte = 1'000'000;
inline constexpr std::int64_t deepLargeMinSize = 100 * megabyte;
inline constexpr std::int64_t deepDuplicateMinSize = 10 * megabyte;
inline constexpr std::int64_t largeScanFileLimit = 400'000;
inline constexpr std::int64_t duplicateScanFileLimit = 120'000;

inline CleanScanner scannerFor(const std::vector<std::string>& ignoreList, int itemsPerRule,
                               int resultLimit = largeFileLimit) {
    return CleanScanner{SafetyPolicy{ignoreList}, itemsPerRule, resultLimit};
}

inline bool owns(const std::optional<app::TaskHandle>& handle, std::uint64_t task) {
    return handle && handle->id == task;
}

inline bool ownsLive(const std::optional<app::TaskHandle>& handle, std::uint64_t task) {
    return owns(handle, task) && handle->isLive();
}

inline std::int64_t minSizeFor(int megabytes) {
    return static_cast<std::int64_t>(std::max(megabytes, 1)) * megabyte;
}

}  // namespace kelvane::scantask
