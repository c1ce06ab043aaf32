#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>

#include "files/FileTools.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "scan/CandidateWalk.h"
#include "scan/CleanScanner.h"
#include "support/Saturating.h"

namespace kelvane {

std::int64_t LargeFileScan::totalBytes() const {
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
    // Each worker keeps its own finds, merged after.
    std::vector<std::vector<ScanItem>> found(walk.workers());
    std::atomic<std::size_t> kept{0};
    CandidateWalk::Budget budget{.entries = fileLimit, .progressEvery = 400, .resultsFull = [&] {
                                     return kept.load(std::memory_order_relaxed) >= resultLimit;
                                 }};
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
                     kept.fetch_add(1, std::memory_order_relaxed);
                     found[worker].push_back(ScanItem{std::string(entry.path), values.allocatedSize,
                                                      values.modified, largeFilesRuleID,
                                                      RuleGroup::system, ScanItem::Kind::file}
                                                 .remember(values));
                 });
    if (outcome.unreadableRoot) {
        return LargeFileScan{};
    }
    result.scannedFiles = outcome.scanned;
    result.truncated = outcome.truncated;
    result.cancelled = outcome.cancelled;
    for (auto& items : found) {
        std::move(items.begin(), items.end(), std::back_inserter(result.items));
    }
    if (progress) {
        progress(result.scannedFiles);
    }
    // Largest first; equal sizes by path, so the list is the same whichever worker found what.
    std::sort(result.items.begin(), result.items.end(), [](const ScanItem& a, const ScanItem& b) {
        return a.size != b.size ? a.size > b.size : a.path < b.path;
    });
    // One file reached by two paths (a bind mount inside the folder) is listed once.
    {
        std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
        std::erase_if(result.items, [&](const ScanItem& item) {
            return !seen.insert({item.device, item.inode}).second;
        });
    }
    if (result.items.size() > resultLimit) {
        result.items.resize(resultLimit);
    }
    return result;
}

}  // namespace kelvane
