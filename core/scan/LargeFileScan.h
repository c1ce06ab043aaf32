#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ScanRecords.h"

namespace kelvane {

// The biggest single files under one folder, largest first.
struct LargeFileScan {
    // What the scan was made with, so a result is always shown with its own folder and size.
    std::string root;
    std::int64_t minSize = 0;
    std::vector<ScanItem> items;
    std::int64_t scannedFiles = 0;  // entries visited, folders included
    std::int64_t unreadableFolders = 0;
    bool cancelled = false;
    bool truncated = false;  // stopped at the file budget or the result budget
    // The walk stopped at the file budget: files beyond it were not looked at.
    bool budgetReached = false;
    // Matches past the result budget: counted, not listed.
    std::int64_t moreCount = 0;
    std::int64_t moreBytes = 0;

    // What moving every listed file away gives back.
    std::int64_t totalBytes() const;
    // Their sizes: more than that where files share their blocks with others or snapshots.
    std::int64_t sizeBytes() const;
    // What the budgets left out and what to do about it, when they left out anything.
    std::optional<std::string> limitNote() const;
};

inline constexpr const char* largeFilesRuleID = "large-files";

template <>
std::span<const Field<LargeFileScan>> fieldsOf<LargeFileScan>();

}  // namespace kelvane
