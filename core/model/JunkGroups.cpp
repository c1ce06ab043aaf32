#include "model/JunkGroups.h"

#include <array>
#include <map>

#include "model/Format.h"
#include "support/Saturating.h"

namespace kelvane {

std::string_view chartSlot(RuleGroup group) {
    switch (group) {
        case RuleGroup::system:
        case RuleGroup::applications:
            return "system";
        case RuleGroup::browsers:
            return "browsers";
        case RuleGroup::developer:
            return "developer";
        case RuleGroup::trash:
            return "trash";
        case RuleGroup::downloads:
            return "downloads";
    }
    return "system";
}

std::optional<std::string> JunkRuleLine::limitNote() const {
    if (moreCount <= 0) {
        return std::nullopt;
    }
    if (itemCount > 0) {
        return "Showing " + Format::integer(itemCount) + " of " +
               Format::fileCount(saturatingAdd(itemCount, moreCount)) +
               "; clean these, then scan again.";
    }
    return moreCount == 1
               ? std::string("1 more item was left out of the list; scan again to see it.")
               : Format::integer(moreCount) +
                     " more items were left out of the list; scan again to see them.";
}

std::vector<JunkGroup> junkGroups(const std::vector<CleanRule>& rules,
                                  const std::set<std::string>& enabledRuleIDs,
                                  const std::optional<JunkScanResult>& result,
                                  std::size_t previewLimit,
                                  const std::function<bool(const CleanRule&)>& needsAccess) {
    std::map<std::string, const RuleScanResult*> found;
    if (result) {
        for (const auto& entry : result->results) {
            found.emplace(entry.rule.id, &entry);
        }
    }
    std::vector<JunkGroup> groups;
    for (const auto group : allCases<RuleGroup>()) {
        JunkGroup line;
        line.group = group;
        for (const auto& rule : rules) {
            if (rule.group != group) {
                continue;
            }
            JunkRuleLine ruleLine;
            ruleLine.rule = rule;
            ruleLine.enabled = enabledRuleIDs.contains(rule.id);
            ruleLine.needsAccess = needsAccess(rule);
            if (const auto it = found.find(rule.id); it != found.end()) {
                const auto& items = it->second->items;
                ruleLine.bytes = it->second->totalBytes();
                ruleLine.itemCount = static_cast<std::int64_t>(items.size());
                ruleLine.moreCount = it->second->moreCount;
                ruleLine.error = it->second->error;
                for (std::size_t i = 0; i < items.size() && line.preview.size() < previewLimit;
                     ++i) {
                    line.preview.push_back(items[i]);
                }
            }
            line.bytes = saturatingAdd(line.bytes, ruleLine.bytes);
            line.itemCount += ruleLine.itemCount;
            line.rules.push_back(std::move(ruleLine));
        }
        if (!line.rules.empty()) {
            groups.push_back(std::move(line));
        }
    }
    return groups;
}

template <>
std::span<const Field<JunkGroup>> fieldsOf<JunkGroup>() {
    using V = FieldValue;
    using G = JunkGroup;
    static const auto table = std::to_array<Field<G>>({
        {"group", FieldKind::text, [](const G& g) -> V { return g.id(); }},
        {"title", FieldKind::text, [](const G& g) -> V { return std::string(title(g.group)); }},
        {"summary", FieldKind::text, [](const G& g) -> V { return std::string(summary(g.group)); }},
        {"chartSlot", FieldKind::text,
         [](const G& g) -> V { return std::string(chartSlot(g.group)); }},
        {"bytes", FieldKind::integer, [](const G& g) -> V { return g.bytes; }},
        {"itemCount", FieldKind::integer, [](const G& g) -> V { return g.itemCount; }},
    });
    return table;
}

template <>
std::span<const Field<JunkRuleLine>> fieldsOf<JunkRuleLine>() {
    using V = FieldValue;
    using L = JunkRuleLine;
    static const auto table = std::to_array<Field<L>>({
        {"ruleID", FieldKind::text, [](const L& l) -> V { return l.rule.id; }},
        {"name", FieldKind::text, [](const L& l) -> V { return l.rule.name; }},
        {"note", FieldKind::text, [](const L& l) -> V { return l.rule.note; }},
        {"optIn", FieldKind::flag,
         [](const L& l) -> V { return l.rule.safety == SafetyLevel::optIn; }},
        {"requiresFullDiskAccess", FieldKind::flag,
         [](const L& l) -> V { return l.rule.requiresFullDiskAccess; }},
        {"needsAccess", FieldKind::flag, [](const L& l) -> V { return l.needsAccess; }},
        {"enabled", FieldKind::flag, [](const L& l) -> V { return l.enabled; }},
        {"bytes", FieldKind::integer, [](const L& l) -> V { return l.bytes; }},
        {"itemCount", FieldKind::integer, [](const L& l) -> V { return l.itemCount; }},
        {"error", FieldKind::text, [](const L& l) -> V { return optionalField(l.error); }},
        {"moreCount", FieldKind::integer, [](const L& l) -> V { return l.moreCount; }},
        {"limitNote", FieldKind::text,
         [](const L& l) -> V { return optionalField(l.limitNote()); }},
    });
    return table;
}

}  // namespace kelvane
