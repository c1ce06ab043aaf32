#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>

#include "files/FileTools.h"
#include "files/Reclaim.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "scan/CandidateWalk.h"
#include "scan/CleanScanner.h"
#include "support/Saturating.h"

namespace kelvane {

std::int64_t LargeFileScan::totalBytes() const {
    return freedByAll(items).bytes;
}

std::int64_t LargeFileScan::sizeBytes() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total = saturatingAdd(total, item.size);
    }
    return total;
}

LargeFileScan CleanScanner::scanLargeFiles(const std::string& rootText, std::int64_t minSize,
                                           int olderThanDays,
                                           const std::vector<std::string>& ignoreList,
                                           std::int64_t fileLimit, const CountCallback& progress,
                                           std::stop_token stop) const {
    LargeFileScan result;
    const auto root = path::standardize(rootText);
    result.root = root;
    result.minSize = minSize;
    if (!FileTools::isDirectory(root)) {
        return result;
    }
    std::optional<Date> cutoff;
    if (olderThanDays >= 1) {
        cutoff = now() - std::chrono::seconds{static_cast<std::int64_t>(olderThanDays) * 86'400};
    }
    const CandidateWalk walk(root, ignoreList);
    const auto resultLimit = static_cast<std::size_t>(std::max(largeFileLimit, 0));
    // Largest first; equal sizes by path, so the list is the same whichever worker found what.
    const auto largerFirst = [](const ScanItem& a, const ScanItem& b) {
        return a.size != b.size ? a.size > b.size : a.path < b.path;
    };
    // Each worker keeps its own finds, merged after: the largest `resultLimit` of them, once it
    // holds twice that many; the rest is counted, so the list can say what it leaves out.
    struct Finds {
        std::vector<ScanItem> items;
        std::int64_t moreCount = 0;
        std::int64_t moreBytes = 0;
    };
    const auto keepLargest = [&](Finds& finds) {
        if (finds.items.size() <= resultLimit) {
            return;
        }
        const auto kept = finds.items.begin() + static_cast<std::ptrdiff_t>(resultLimit);
        std::nth_element(finds.items.begin(), kept, finds.items.end(), largerFirst);
        for (auto it = kept; it != finds.items.end(); ++it) {
            ++finds.moreCount;
            finds.moreBytes = saturatingAdd(finds.moreBytes, it->size);
        }
        finds.items.erase(kept, finds.items.end());
    };
    std::vector<Finds> found(walk.workers());
    CandidateWalk::Budget budget{.entries = fileLimit, .progressEvery = 400, .resultsFull = {}};
    const auto outcome =
        walk.run(budget, progress, stop, result.unreadableFolders,
                 [&](const platform::WalkEntry& entry, unsigned worker) {
                     const auto& values = entry.values;
                     // The cheap size and age tests come first; they are what turns most files
                     // away, and the order of skips changes nothing in this scan's result.
                     if (values.allocatedSize < minSize || (cutoff && values.modified > *cutoff)) {
                         return;
                     }
                     // Its data stays on the disk under its other names whatever happens to this
                     // one.
                     if (values.linkCount > 1 || walk.isProtected(entry)) {
                         return;
                     }
                     auto& mine = found[worker];
                     mine.items.push_back(ScanItem{std::string(entry.path), values.allocatedSize,
                                                   values.modified, largeFilesRuleID,
                                                   RuleGroup::system, ScanItem::Kind::file}
                                              .remember(values));
                     Reclaim::measureItem(mine.items.back(), values);
                     if (mine.items.size() > 2 * resultLimit) {
                         keepLargest(mine);
                     }
                 });
    if (outcome.unreadableRoot) {
        return LargeFileScan{};
    }
    result.scannedFiles = outcome.scanned;
    result.truncated = outcome.truncated;
    result.budgetReached = outcome.truncated;
    result.cancelled = outcome.cancelled;
    for (auto& finds : found) {
        std::move(finds.items.begin(), finds.items.end(), std::back_inserter(result.items));
        result.moreCount = saturatingAdd(result.moreCount, finds.moreCount);
        result.moreBytes = saturatingAdd(result.moreBytes, finds.moreBytes);
    }
    if (progress) {
        progress(result.scannedFiles);
    }
    std::sort(result.items.begin(), result.items.end(), largerFirst);
    // One file reached by two paths (a bind mount inside the folder) is listed once.
    {
        std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
        std::erase_if(result.items, [&](const ScanItem& item) {
            return !seen.insert({item.device, item.inode}).second;
        });
    }
    Finds merged{std::move(result.items), result.moreCount, result.moreBytes};
    keepLargest(merged);
    std::sort(merged.items.begin(), merged.items.end(), largerFirst);
    result.items = std::move(merged.items);
    result.moreCount = merged.moreCount;
    result.moreBytes = merged.moreBytes;
    result.truncated = result.truncated || result.moreCount > 0;
    return result;
}

}  // namespace kelvane
