#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ScanRecords.h"

namespace kelvane {

// Byte-identical files: one SHA-256 digest, at least two files, newest first.
struct DuplicateGroup {
    std::string id;  // the digest, as `hash`
    std::int64_t size = 0;
    std::string hash;  // lower-case hex SHA-256 of the whole content
    std::vector<ScanItem> files;

    // What moving the copies `goes` picks away gives back while the others stay.
    FreedSpace freedRemoving(const std::function<bool(const ScanItem&)>& goes) const;
    // What moving every copy but `keeper` away gives back.
    FreedSpace freedKeeping(const std::string& keeper) const;
    // The same, keeping the first (newest) copy.
    std::int64_t reclaimableBytes() const;
    // Every copy is measured and their blocks are shared already: removing copies frees
    // nothing.
    bool sharesStorage() const;
};

struct DuplicateScan {
    // What the scan was made with, so a result is always shown with its own folder and size.
    std::string root;
    std::int64_t minSize = 0;
    std::vector<DuplicateGroup> groups;  // at most maxDuplicateGroups, most reclaimable first
    std::int64_t scannedFiles = 0;
    std::int64_t skippedHardLinks = 0;
    std::int64_t skippedProtected = 0;
    std::int64_t unreadableFolders = 0;
    bool cancelled = false;
    bool truncated = false;  // stopped at the file budget or past the group cap
    // The walk stopped at the file budget: files beyond it were not compared.
    bool budgetReached = false;
    // Groups past the cap (the least reclaimable): counted, with what they would free.
    std::int64_t moreGroups = 0;
    std::int64_t moreBytes = 0;

    std::int64_t reclaimableBytes() const;
    // What the budget and the cap left out and what to do about it, when they left out
    // anything.
    std::optional<std::string> limitNote() const;
    // All copies of all groups, kept ones included.
    std::int64_t copyBytes() const;
    std::int64_t fileCount() const;
};

inline constexpr const char* duplicatesRuleID = "duplicates";
inline constexpr std::size_t maxDuplicateGroups = 200;
inline constexpr std::size_t headHashBytes = 262'144;
inline constexpr std::size_t hashChunkBytes = 2'097'152;

template <>
std::span<const Field<DuplicateGroup>> fieldsOf<DuplicateGroup>();
template <>
std::span<const Field<DuplicateScan>> fieldsOf<DuplicateScan>();

}  // namespace kelvane
