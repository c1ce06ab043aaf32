// The duplicate finder as a pipeline: collectBySize → groupByHead → groupByContent → groups.

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

#include "files/FileTools.h"
#include "files/Reclaim.h"
#include "files/SyncedFolders.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Sha256.h"
#include "scan/CandidateWalk.h"
#include "scan/CleanScanner.h"
#include "support/Parallel.h"
#include "support/Saturating.h"

namespace kelvane {

FreedSpace DuplicateGroup::freedKeeping(const std::string& keeper) const {
    if (files.size() < 2) {
        return {};
    }
    const bool measured = std::any_of(files.begin(), files.end(), [](const ScanItem& file) {
        return file.reclaimable.has_value();
    });
    if (!measured && keeper == files.front().path) {
        return {saturatingMultiply(size, static_cast<std::int64_t>(files.size() - 1)), false};
    }
    return freedRemoving([&](const ScanItem& file) { return file.path != keeper; });
}

FreedSpace DuplicateGroup::freedRemoving(const std::function<bool(const ScanItem&)>& goes) const {
    std::vector<const ScanItem*> removed;
    std::vector<const ScanItem*> kept;
    for (const auto& file : files) {
        (goes(file) ? removed : kept).push_back(&file);
    }
    return removed.empty() ? FreedSpace{} : freedBy(removed, kept);
}

std::int64_t DuplicateGroup::reclaimableBytes() const {
    return files.empty() ? 0 : freedKeeping(files.front().path).bytes;
}

bool DuplicateGroup::sharesStorage() const {
    return files.size() >= 2 && reclaimableBytes() == 0 &&
           std::all_of(files.begin(), files.end(),
                       [](const ScanItem& file) { return file.reclaimable.has_value(); });
}

std::int64_t DuplicateScan::reclaimableBytes() const {
    std::int64_t total = 0;
    for (const auto& group : groups) {
        total = saturatingAdd(total, group.reclaimableBytes());
    }
    return total;
}

std::int64_t DuplicateScan::copyBytes() const {
    std::int64_t total = 0;
    for (const auto& group : groups) {
        total = saturatingAdd(
            total, saturatingMultiply(group.size, static_cast<std::int64_t>(group.files.size())));
    }
    return total;
}

std::int64_t DuplicateScan::fileCount() const {
    std::int64_t count = 0;
    for (const auto& group : groups) {
        count += static_cast<std::int64_t>(group.files.size());
    }
    return count;
}

std::optional<std::string> CleanScanner::partialHash(const std::string& path) {
    return platform::sha256OfHead(path, headHashBytes);
}

std::optional<std::string> CleanScanner::fullHash(const std::string& path) {
    return platform::sha256OfFile(path, hashChunkBytes);
}

namespace {

struct Candidate {
    ScanItem item;
    std::int64_t logicalSize = 0;
    std::optional<platform::Sha256Head> head;  // set by the second stage
};

// Lists keyed by text or size, kept in the order their keys were first met so that results do
// not depend on a hash table's order.
template <class Key>
class OrderedBuckets {
  public:
    void add(const Key& key, Candidate candidate) {
        auto [it, inserted] = index_.try_emplace(key, buckets_.size());
        if (inserted) {
            buckets_.emplace_back();
            keys_.push_back(key);
        }
        buckets_[it->second].push_back(std::move(candidate));
    }
    std::vector<std::vector<Candidate>>& buckets() { return buckets_; }
    const Key& key(std::size_t bucket) const { return keys_[bucket]; }

  private:
    std::vector<Key> keys_;
    std::unordered_map<Key, std::size_t> index_;
    std::vector<std::vector<Candidate>> buckets_;
};

// Files read at once when the page cache does not hold them: the disk serves several reads in
// flight faster than one after another.
constexpr unsigned readersWhenCold = 6;

// Computes digest(candidate) for every candidate of every bucket holding two or more, across
// the cores, and returns those candidates in bucket order with their digests.
template <class Digest>
auto digestShared(std::vector<std::vector<Candidate>>& buckets, Digest digest) {
    using Result = decltype(digest(std::declval<const Candidate&>()));
    std::vector<std::pair<Candidate, Result>> work;
    for (auto& bucket : buckets) {
        if (bucket.size() < 2) {
            continue;
        }
        for (auto& candidate : bucket) {
            work.emplace_back(std::move(candidate), Result{});
        }
    }
    std::vector<std::size_t> order(work.size());
    std::iota(order.begin(), order.end(), 0);
    // Files the page cache does not hold are read in the order their data lies on the disk,
    // so the disk reads ahead instead of seeking between files. Cached ones are taken largest
    // first, so the last file hashed is a small one and the cores finish together.
    const bool cold = !work.empty() && !platform::isCached(work.front().first.item.path);
    if (cold) {
        std::vector<std::uint64_t> where(work.size());
        parallelFor(work.size(), [&](std::size_t i) {
            where[i] = platform::physicalOffset(work[i].first.item.path).value_or(0);
        });
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return where[a] < where[b]; });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return work[a].first.logicalSize > work[b].first.logicalSize;
        });
    }
    parallelFor(
        order.size(),
        [&](std::size_t i) {
            auto& [candidate, result] = work[order[i]];
            result = digest(candidate);
        },
        cold ? readersWhenCold : 0);
    return work;
}

// Equal size: most files are set apart here from the walk's values alone. Each worker keeps
// its own candidates and counts, merged in path order so the groups do not depend on which
// worker met which file. Nothing when the root cannot be read.
std::optional<OrderedBuckets<std::int64_t>> collectBySize(
    const std::string& root, std::int64_t minSize, const std::vector<std::string>& ignoreList,
    std::int64_t fileLimit, const std::function<void(std::int64_t)>& progress, std::stop_token stop,
    DuplicateScan& result) {
    const CandidateWalk walk(root, ignoreList);
    struct Tally {
        std::vector<Candidate> candidates;
        std::int64_t skippedProtected = 0;
        std::int64_t skippedHardLinks = 0;
    };
    std::vector<Tally> tallies(walk.workers());
    const auto outcome = walk.run(
        CandidateWalk::Budget{.entries = fileLimit, .progressEvery = 500, .resultsFull = {}},
        progress, stop, result.unreadableFolders,
        [&](const platform::WalkEntry& entry, unsigned worker) {
            const auto& values = entry.values;
            auto& tally = tallies[worker];
            if (walk.isProtected(entry)) {
                ++tally.skippedProtected;
                return;
            }
            if (values.linkCount > 1) {
                ++tally.skippedHardLinks;
                return;
            }
            // Equal bytes have equal lengths, not always equal allocations (a sparse copy of a
            // dense file), so the length is what sorts them apart.
            if (std::max(values.logicalSize, values.allocatedSize) < minSize) {
                return;
            }
            tally.candidates.push_back(
                Candidate{ScanItem{std::string(entry.path), values.allocatedSize, values.modified,
                                   duplicatesRuleID, RuleGroup::system, ScanItem::Kind::file}
                              .remember(values),
                          values.logicalSize, std::nullopt});
        });
    if (outcome.unreadableRoot) {
        return std::nullopt;
    }
    result.scannedFiles = outcome.scanned;
    result.truncated = outcome.truncated;
    result.budgetReached = outcome.truncated;
    result.cancelled = outcome.cancelled;
    std::vector<Candidate> candidates;
    for (auto& tally : tallies) {
        result.skippedProtected += tally.skippedProtected;
        result.skippedHardLinks += tally.skippedHardLinks;
        std::move(tally.candidates.begin(), tally.candidates.end(), std::back_inserter(candidates));
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.item.path < b.item.path; });
    // One file reached by two paths (a bind mount inside the folder) is one file: it is never
    // its own duplicate. The first path by name stands for it.
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::erase_if(candidates, [&](const Candidate& candidate) {
        return !seen.insert({candidate.item.device, candidate.item.inode}).second;
    });
    OrderedBuckets<std::int64_t> bySize;
    for (auto& candidate : candidates) {
        const auto size = candidate.logicalSize;
        bySize.add(size, std::move(candidate));
    }
    return bySize;
}

// Equal head: the first 256 KiB of every file that shares its size with another. The
// hashing's state after the head is kept, so the whole-file digest reads only the rest.
OrderedBuckets<std::string> groupByHead(OrderedBuckets<std::int64_t>& bySize) {
    OrderedBuckets<std::string> byHead;
    for (auto& [candidate, head] : digestShared(bySize.buckets(), [](const Candidate& c) {
             return platform::sha256OfHeadKept(c.item.path, headHashBytes);
         })) {
        if (head) {
            auto key = std::to_string(candidate.logicalSize) + "-" + head->digest;
            candidate.head = std::move(head);
            byHead.add(key, std::move(candidate));
        }
    }
    return byHead;
}

DuplicateGroup groupOf(const std::string& digest, std::vector<Candidate>& copies) {
    DuplicateGroup group;
    group.id = group.hash = digest;
    group.files.reserve(copies.size());
    for (auto& candidate : copies) {
        group.files.push_back(std::move(candidate.item));
    }
    std::stable_sort(group.files.begin(), group.files.end(),
                     [](const ScanItem& a, const ScanItem& b) { return a.modified > b.modified; });
    // What removing one copy surely frees: copies may take different space on the disk.
    group.size =
        std::min_element(group.files.begin(), group.files.end(),
                         [](const ScanItem& a, const ScanItem& b) { return a.size < b.size; })
            ->size;
    return group;
}

// Equal content: each set of files with one length and one head is read side by side after
// the head. Only the first of a set is hashed (its digest names the group); the others are
// compared with it byte for byte, and those that differ form a set of their own. The sets are
// independent, so they are spread over the cores, largest first. The groups come in the order
// their sets were met, so the result does not depend on the cores.
std::vector<DuplicateGroup> groupByContent(OrderedBuckets<std::string>& byHead,
                                           std::stop_token stop) {
    auto& headBuckets = byHead.buckets();
    std::vector<std::size_t> shared;
    for (std::size_t k = 0; k < headBuckets.size(); ++k) {
        auto& bucket = headBuckets[k];
        // A file no longer than its head was read whole already, if it has not changed since.
        std::erase_if(bucket, [](const Candidate& c) {
            return c.head->wholeFile && FileTools::modificationDate(c.item.path) != c.item.modified;
        });
        if (bucket.size() >= 2) {
            shared.push_back(k);
        }
    }
    std::stable_sort(shared.begin(), shared.end(), [&](std::size_t a, std::size_t b) {
        return headBuckets[a].front().logicalSize *
                   static_cast<std::int64_t>(headBuckets[a].size()) >
               headBuckets[b].front().logicalSize *
                   static_cast<std::int64_t>(headBuckets[b].size());
    });
    struct Found {
        std::string digest;
        std::vector<Candidate> copies;
    };
    std::vector<std::vector<Found>> found(shared.size());
    // Files read beside the first at once: bounds the descriptors a set holds.
    constexpr std::size_t batch = 31;
    const bool cold =
        !shared.empty() && !platform::isCached(headBuckets[shared.front()].front().item.path);
    parallelFor(
        shared.size(),
        [&](std::size_t k) {
            auto pending = std::move(headBuckets[shared[k]]);
            while (pending.size() >= 2 && !stop.stop_requested()) {
                Found set;
                std::vector<Candidate> differ;
                bool firstReadable = true;
                for (std::size_t from = 1; from < pending.size() && firstReadable; from += batch) {
                    const auto to = std::min(pending.size(), from + batch);
                    std::vector<std::string> paths{pending[0].item.path};
                    std::vector<const platform::Sha256Head*> heads{&*pending[0].head};
                    for (auto i = from; i < to; ++i) {
                        paths.push_back(pending[i].item.path);
                        heads.push_back(&*pending[i].head);
                    }
                    const auto same = platform::compareWithFirst(paths, heads, hashChunkBytes);
                    if (!same.digest) {
                        firstReadable = false;
                        break;
                    }
                    set.digest = *same.digest;
                    for (auto i = from; i < to; ++i) {
                        (same.same[i - from + 1] ? set.copies : differ)
                            .push_back(std::move(pending[i]));
                    }
                }
                if (!firstReadable) {
                    // The first cannot be read to its end: the others are compared among
                    // themselves.
                    pending.erase(pending.begin());
                    continue;
                }
                if (!set.copies.empty()) {
                    set.copies.insert(set.copies.begin(), std::move(pending[0]));
                    found[k].push_back(std::move(set));
                }
                pending = std::move(differ);
            }
        },
        cold ? readersWhenCold : 0);
    std::vector<std::size_t> byBucket(shared.size());
    std::iota(byBucket.begin(), byBucket.end(), 0);
    std::sort(byBucket.begin(), byBucket.end(),
              [&](std::size_t a, std::size_t b) { return shared[a] < shared[b]; });
    std::vector<DuplicateGroup> groups;
    for (const auto k : byBucket) {
        for (auto& set : found[k]) {
            groups.push_back(groupOf(set.digest, set.copies));
        }
    }
    return groups;
}

}  // namespace

DuplicateScan CleanScanner::scanDuplicates(const std::string& rootText, std::int64_t minSize,
                                           const std::vector<std::string>& ignoreList,
                                           std::int64_t fileLimit, const CountCallback& progress,
                                           std::stop_token stop) const {
    DuplicateScan result;
    const auto root = path::standardize(rootText);
    result.root = root;
    result.minSize = minSize;
    if (!FileTools::isDirectory(root)) {
        return result;
    }
    auto bySize = collectBySize(root, minSize, ignoreList, fileLimit, progress, stop, result);
    if (!bySize) {
        return DuplicateScan{};
    }
    auto byHead = groupByHead(*bySize);
    bySize.reset();
    result.groups = groupByContent(byHead, stop);
    if (stop.stop_requested()) {
        result.cancelled = true;
    }
    // Copies that share their blocks already (reflinked, snapshotted) free less than their size.
    std::vector<std::pair<std::int64_t, DuplicateGroup>> ranked;
    ranked.reserve(result.groups.size());
    for (auto& group : result.groups) {
        for (auto& file : group.files) {
            const auto values = platform::entryValues(file.path, false);
            if (values && values->device == file.device && values->inode == file.inode) {
                Reclaim::measureItem(file, *values);
            }
        }
        ranked.emplace_back(group.reclaimableBytes(), std::move(group));
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    result.groups.clear();
    for (auto& entry : ranked) {
        result.groups.push_back(std::move(entry.second));
    }
    if (progress) {
        progress(result.scannedFiles);
    }
    if (result.groups.size() > maxDuplicateGroups) {
        for (auto it = result.groups.begin() + static_cast<std::ptrdiff_t>(maxDuplicateGroups);
             it != result.groups.end(); ++it) {
            ++result.moreGroups;
            result.moreBytes = saturatingAdd(result.moreBytes, it->reclaimableBytes());
        }
        result.groups.resize(maxDuplicateGroups);
        result.truncated = true;
    }
    return result;
}

}  // namespace kelvane
