/*
 * Keeps a user's duplicate choices consistent with the groups of the latest scan. keeperOf settles
 * each group's kept copy, falling back to the group's first file when the stored choice is gone,
 * and tick, tickAllExtraCopies, tickedItems, tickedBytes and prune all consult it, so a kept copy
 * is never ticked or counted. keep and tick accept only paths some group holds, and prune drops
 * stale entries once a new result arrives.
 */
#include "scan/DuplicateChoices.h"

#include <algorithm>

#include "support/Saturating.h"

namespace kelvane {

namespace {

bool holds(const DuplicateGroup& group, const std::string& path) {
    return std::any_of(group.files.begin(), group.files.end(),
                       [&](const ScanItem& item) { return item.path == path; });
}

// Returns the first group holding the path; the pointer stays valid only while `groups` is
// unchanged.
const DuplicateGroup* groupHolding(const std::vector<DuplicateGroup>& groups,
                                   const std::string& path) {
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const DuplicateGroup& group) {
        return holds(group, path);
    });
    return found == groups.end() ? nullptr : &*found;
}

}  // namespace

std::string DuplicateChoices::keeperOf(const DuplicateGroup& group) const {
    if (group.files.empty()) {
        return {};
    }
    // A stored keeper the group no longer holds is ignored here but not erased; prune erases it.
    if (const auto chosen = keepers.find(group.id);
        chosen != keepers.end() && holds(group, chosen->second)) {
        return chosen->second;
    }
    return group.files.front().path;
}

bool DuplicateChoices::keep(const std::vector<DuplicateGroup>& groups, const std::string& groupID,
                            const std::string& path) {
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const DuplicateGroup& g) { return g.id == groupID; });
    if (group == groups.end() || !holds(*group, path)) {
        return false;
    }
    keepers[groupID] = path;
    // Keeps the rule that the kept copy is never ticked.
    ticked.erase(path);
    return true;
}

bool DuplicateChoices::tick(const std::vector<DuplicateGroup>& groups, const std::string& path,
                            bool on) {
    if (!on) {
        // Unticking needs no group lookup and reports true only when the path was ticked.
        return ticked.erase(path) != 0;
    }
    const auto* group = groupHolding(groups, path);
    if (group == nullptr || keeperOf(*group) == path) {
        return false;
    }
    // Returns false for a path already ticked.
    return ticked.insert(path).second;
}

void DuplicateChoices::tickAllExtraCopies(const std::vector<DuplicateGroup>& groups) {
    for (const auto& group : groups) {
        if (group.sharesStorage()) {
            continue;  // removing its copies would free nothing
        }
        const auto kept = keeperOf(group);
        for (const auto& item : group.files) {
            if (item.path != kept) {
                ticked.insert(item.path);
            }
        }
    }
}

std::vector<ScanItem> DuplicateChoices::tickedItems(
    const std::vector<DuplicateGroup>& groups) const {
    std::vector<ScanItem> items;
    for (const auto& group : groups) {
        const auto kept = keeperOf(group);
        for (const auto& item : group.files) {
            // Skips the keeper even if ticked, since a fallback keeper may be ticked until prune
            // runs.
            if (item.path != kept && ticked.contains(item.path)) {
                items.push_back(item);
            }
        }
    }
    return items;
}

std::int64_t DuplicateChoices::tickedBytes(const std::vector<DuplicateGroup>& groups) const {
    // Group by group: a ticked copy frees only the blocks that no copy staying shares.
    std::int64_t total = 0;
    for (const auto& group : groups) {
        const auto keeper = keeperOf(group);
        total =
            saturatingAdd(total, group
                                     .freedRemoving([&](const ScanItem& file) {
                                         // freedRemoving counts only blocks no staying copy
                                         // shares, so two reflinked copies free less than twice
                                         // their size.
                                         return file.path != keeper && ticked.contains(file.path);
                                     })
                                     .bytes);
    }
    return total;
}

void DuplicateChoices::prune(const std::vector<DuplicateGroup>& groups) {
    // Keepers are pruned first so the ticked pass below sees the surviving choices: when a group's
    // chosen keeper vanished, its first file becomes keeper and is unticked.
    std::erase_if(keepers, [&](const auto& entry) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const DuplicateGroup& g) {
            return g.id == entry.first;
        });
        return group == groups.end() || !holds(*group, entry.second);
    });
    std::erase_if(ticked, [&](const std::string& path) {
        const auto* group = groupHolding(groups, path);
        return group == nullptr || keeperOf(*group) == path;
    });
}

}  // namespace kelvane
