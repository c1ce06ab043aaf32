#pragma once

// What the user chose in a duplicate result: the copy each group keeps and the extra copies
// ticked for the quarantine. One copy of every group always stays: the kept copy is never
// ticked, and ticking it is refused. Choices for files or groups a new result no longer has
// are dropped.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scan/DuplicateScan.h"

namespace kelvane {

struct DuplicateChoices {
    std::map<std::string, std::string> keepers;  // group ID -> path of the copy kept
    std::set<std::string> ticked;                // paths of extra copies to move

    // The chosen copy while the group still has it, else the group's first (newest).
    std::string keeperOf(const DuplicateGroup& group) const;
    // Keeps `path` in its group and unticks it. Returns false when no group has that copy.
    bool keep(const std::vector<DuplicateGroup>& groups, const std::string& groupID,
              const std::string& path);
    // Ticks or unticks one copy; the kept copy and paths no group has are refused (false).
    bool tick(const std::vector<DuplicateGroup>& groups, const std::string& path, bool on);
    // Every copy but the kept one, in groups whose copies do not share their storage already.
    void tickAllExtraCopies(const std::vector<DuplicateGroup>& groups);
    // The ticked copies, group by group, never a kept one.
    std::vector<ScanItem> tickedItems(const std::vector<DuplicateGroup>& groups) const;
    std::int64_t tickedBytes(const std::vector<DuplicateGroup>& groups) const;
    // Drops what `groups` no longer has.
    void prune(const std::vector<DuplicateGroup>& groups);
};

}  // namespace kelvane
