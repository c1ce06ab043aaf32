/*
 * Walks the root on every worker at once and counts each entry in one atomic that all workers
 * share, so the entry budget and the progress steps hold whatever the split. Each entry bumps the
 * count, may report progress, and ends the walk once the budget or the caller's results are full.
 * Syncthing folders are pruned, and readable regular files go to the scan's callback with the
 * worker's index.
 */
#include "scan/CandidateWalk.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "files/SyncedFolders.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace kelvane {

CandidateWalk::CandidateWalk(std::string root, const std::vector<std::string>& ignoreList)
    : root_(std::move(root)),
      resolvedRoot_(platform::resolveSymbolicLinks(root_)),
      ignored_(ignoreList),
      workers_(platform::parallelWalkWorkers(0)) {}

bool CandidateWalk::isProtected(const platform::WalkEntry& entry) const {
    // The entry's path moved from under `root_` to under the link-resolved root, so a protected
    // place is found by either spelling.
    const auto resolved = path::rebased(entry.path, root_, resolvedRoot_);
    return places_.contains(entry.path, resolved) || ignored_.contains(entry.path);
}

CandidateWalk::Outcome CandidateWalk::run(const Budget& budget,
                                          const std::function<void(std::int64_t)>& progress,
                                          std::stop_token stop, std::int64_t& unreadableFolders,
                                          const File& file) const {
    std::atomic<std::int64_t> scanned{0};
    std::atomic<bool> truncated{false};
    std::mutex progressLock;
    platform::WalkOptions options;
    options.stop = stop;
    options.unreadableFolders = &unreadableFolders;
    // The budgets are shared counters, so they hold exactly however the folders are spread.
    const auto outcome = platform::walkDirectoryInParallel(
        root_, options, workers_, [&](const platform::WalkEntry& entry, unsigned worker) {
            // fetch_add returns the earlier count, so `seen` is this entry's 1-based number: with
            // `entries` 1000, the 1000th entry stops the walk before it reaches `file`.
            const auto seen = scanned.fetch_add(1, std::memory_order_relaxed) + 1;
            if (progress && seen % budget.progressEvery == 0) {
                // Workers reach a multiple of `progressEvery` concurrently, so the callback is
                // serialized here.
                const std::lock_guard guard(progressLock);
                progress(seen);
            }
            if (seen >= budget.entries || (budget.resultsFull && budget.resultsFull())) {
                truncated = true;
                return platform::WalkAction::stop;
            }
            // A folder Syncthing keeps in step with other devices, whatever its name.
            if (SyncedFolders::isMarkedFolder(entry)) {
                return platform::WalkAction::skipDescendants;
            }
            if (entry.valuesRead && entry.values.isRegularFile()) {
                file(entry, worker);
            }
            return platform::WalkAction::proceed;
        });
    // Other workers may still add to the count after one returns stop, so it is clamped to the
    // budget.
    return Outcome{.scanned = std::min(scanned.load(), budget.entries),
                   .truncated = truncated.load(),
                   .cancelled = outcome == platform::WalkOutcome::cancelled,
                   .unreadableRoot = outcome == platform::WalkOutcome::unreadableRoot};
}

}  // namespace kelvane
