/*
 * Derives the scan records' figures. freedBy sums what removing a set of items gives back, adding
 * shared blocks only when two or more removed items and no kept item hold them. The rule and
 * whole-scan totals all reach it, so they are recomputed over every item on each call. ScanItem
 * keeps identity values for later change checks and derives its name, parent and URL from its
 * path.
 */
#include "model/ScanRecords.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "platform/FileURL.h"
#include "platform/PathText.h"
#include "support/Hashing.h"
#include "support/Saturating.h"

namespace kelvane {

// length is kept only for a regular file; for a folder or anything else it is 0, the value that
// means not known.
ScanItem& ScanItem::remember(const platform::EntryValues& values) {
    device = values.device;
    inode = values.inode;
    length = values.isRegularFile() ? values.logicalSize : 0;
    linkCount = values.linkCount;
    return *this;
}

std::string ScanItem::url() const {
    return platform::fileURL(path);
}

std::string ScanItem::name() const {
    return std::string(path::lastComponent(path));
}

std::string ScanItem::parentPath() const {
    return path::deletingLastComponent(path);
}

FreedSpace freedBy(const std::vector<const ScanItem*>& removed,
                   const std::vector<const ScanItem*>& kept) {
    FreedSpace space;
    // Blocks that any kept item holds stay on the disk whatever is removed, so they are collected
    // first and never counted below.
    std::set<SharedBlocks> staying;
    for (const auto* item : kept) {
        staying.insert(item->sharedBlocks.begin(), item->sharedBlocks.end());
    }
    // Blocks held by two removed items and by no kept one go with them.
    std::map<SharedBlocks, int> holders;
    for (const auto* item : removed) {
        space.bytes = saturatingAdd(space.bytes, std::max<std::int64_t>(item->freed(), 0));
        space.estimated |= item->estimated;
        if (item->sharedBlocks.empty()) {
            continue;
        }
        for (const auto& blocks : std::set(item->sharedBlocks.begin(), item->sharedBlocks.end())) {
            if (!staying.contains(blocks)) {
                ++holders[blocks];
            }
        }
    }
    for (const auto& [blocks, count] : holders) {
        // Example: removed A and B each free 10 and both list blocks X of length 4 that no kept
        // item lists, so holders[X] is 2 and the total is 24, marked estimated. With X held only
        // by A, the total stays 20.
        if (count > 1) {
            space.bytes = saturatingAdd(
                space.bytes, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                 blocks.length, std::numeric_limits<std::int64_t>::max())));
            space.estimated = true;
        }
    }
    return space;
}

std::int64_t RuleScanResult::totalBytes() const {
    return freedByAll(items).bytes;
}

// Items of all rules go into one call, so blocks shared by items of different rules are counted
// here; summing each rule's totalBytes would leave them out.
FreedSpace JunkScanResult::freed() const {
    std::vector<const ScanItem*> all;
    for (const auto& result : results) {
        for (const auto& item : result.items) {
            all.push_back(&item);
        }
    }
    return freedBy(all);
}

std::int64_t JunkScanResult::totalBytes() const {
    return freed().bytes;
}

std::int64_t JunkScanResult::moreCount() const {
    std::int64_t count = 0;
    for (const auto& result : results) {
        count = saturatingAdd(count, result.moreCount);
    }
    return count;
}

std::int64_t JunkScanResult::itemCount() const {
    std::int64_t count = 0;
    for (const auto& result : results) {
        count += static_cast<std::int64_t>(result.items.size());
    }
    return count;
}

std::vector<ScanItem> JunkScanResult::allItems() const {
    std::vector<ScanItem> items;
    items.reserve(static_cast<std::size_t>(itemCount()));
    for (const auto& result : results) {
        items.insert(items.end(), result.items.begin(), result.items.end());
    }
    return items;
}

// Gives 0 when no rule is known, and is capped at 1 if completed ever exceeds total.
double ScanProgress::fraction() const {
    if (totalRules <= 0) {
        return 0.0;
    }
    return std::min(1.0, static_cast<double>(completedRules) / static_cast<double>(totalRules));
}

ScanError::ScanError(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {
    description_ = kind_ == Kind::unreadable ? "Kelvane could not read " + path_ + "."
                                             : "The scan was cancelled.";
}

}  // namespace kelvane

std::size_t std::hash<kelvane::ScanItem>::operator()(const kelvane::ScanItem& item) const noexcept {
    using kelvane::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, item.path);
    hashCombine(seed, item.size);
    hashCombine(seed, item.modified.time_since_epoch().count());
    hashCombine(seed, item.ruleID);
    hashCombine(seed, item.group);
    hashCombine(seed, item.kind);
    return seed;
}
