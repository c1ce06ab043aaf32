#pragma once

// The junk result as the junk screen shows it: rule groups in catalogue order, each with its
// rules, their switches and findings, and the first items for review. Rebuilt only when the
// result or a rule switch changes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/CleanRule.h"
#include "model/ScanRecords.h"
#include "support/Fields.h"

namespace kelvane {

struct JunkRuleLine {
    CleanRule rule;
    bool enabled = false;
    // The rule's folder is one this user cannot read, so its findings are incomplete.
    bool needsAccess = false;
    std::int64_t bytes = 0;
    std::int64_t itemCount = 0;
    // Items the per-rule limit left out of the list.
    std::int64_t moreCount = 0;
    std::optional<std::string> error;
    bool operator==(const JunkRuleLine&) const = default;

    // What the limit left out and what to do about it, when it left out anything.
    std::optional<std::string> limitNote() const;
};

struct JunkGroup {
    RuleGroup group = RuleGroup::system;
    std::int64_t bytes = 0;
    std::int64_t itemCount = 0;
    std::vector<JunkRuleLine> rules;
    // The group's first items, rule after rule, at most the preview limit.
    std::vector<ScanItem> preview;

    std::string id() const { return std::string(rawValue(group)); }
    bool operator==(const JunkGroup&) const = default;
};

// The chart colour a group's share is drawn in, by the palette's name: groups of one kind of
// junk share a colour.
std::string_view chartSlot(RuleGroup group);

// Every group with at least one rule; `needsAccess` says whether a rule's folder is unreadable.
std::vector<JunkGroup> junkGroups(const std::vector<CleanRule>& rules,
                                  const std::set<std::string>& enabledRuleIDs,
                                  const std::optional<JunkScanResult>& result,
                                  std::size_t previewLimit,
                                  const std::function<bool(const CleanRule&)>& needsAccess);

template <>
std::span<const Field<JunkGroup>> fieldsOf<JunkGroup>();
template <>
std::span<const Field<JunkRuleLine>> fieldsOf<JunkRuleLine>();

}  // namespace kelvane
