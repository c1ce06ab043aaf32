// The fields of the scan records and rules, as every front end shows them.

#include <array>

#include "model/ScanRecords.h"

namespace kelvane {

// The table is a function-local static built on the first call, so the returned span points into
// storage that outlives the call, and every caller sees the same entries in the same order.
template <>
std::span<const Field<ScanItem>> fieldsOf<ScanItem>() {
    using V = FieldValue;
    // name and parentPath are not stored; they are derived from path on each read, so they follow
    // any change to it. group and kind turn their enums into raw text through rawValue.
    static const auto table = std::to_array<Field<ScanItem>>({
        {"path", FieldKind::path, [](const ScanItem& i) -> V { return i.path; }},
        {"name", FieldKind::path, [](const ScanItem& i) -> V { return i.name(); }},
        {"parentPath", FieldKind::path, [](const ScanItem& i) -> V { return i.parentPath(); }},
        {"size", FieldKind::integer, [](const ScanItem& i) -> V { return i.size; }},
        // What removing it alone gives back: less than its size where it shares its blocks
        // with other files or snapshots, or its data is compressed.
        {"reclaimable", FieldKind::integer, [](const ScanItem& i) -> V { return i.freed(); }},
        {"estimated", FieldKind::flag, [](const ScanItem& i) -> V { return i.estimated; }},
        {"modified", FieldKind::date, [](const ScanItem& i) -> V { return i.modified; }},
        {"ruleID", FieldKind::text, [](const ScanItem& i) -> V { return i.ruleID; }},
        {"group", FieldKind::text,
         [](const ScanItem& i) -> V { return std::string(rawValue(i.group)); }},
        {"kind", FieldKind::text,
         [](const ScanItem& i) -> V { return std::string(rawValue(i.kind)); }},
    });
    return table;
}

template <>
std::span<const Field<CleanRule>> fieldsOf<CleanRule>() {
    using V = FieldValue;
    // optIn repeats the safety level as a flag that is true only for SafetyLevel::optIn, and
    // groupTitle gives the group's title beside its raw value; both are computed from the rule on
    // each read.
    static const auto table = std::to_array<Field<CleanRule>>({
        {"ruleID", FieldKind::text, [](const CleanRule& r) -> V { return r.id; }},
        {"name", FieldKind::text, [](const CleanRule& r) -> V { return r.name; }},
        {"group", FieldKind::text,
         [](const CleanRule& r) -> V { return std::string(rawValue(r.group)); }},
        {"groupTitle", FieldKind::text,
         [](const CleanRule& r) -> V { return std::string(title(r.group)); }},
        {"path", FieldKind::path, [](const CleanRule& r) -> V { return r.path; }},
        {"minAgeDays", FieldKind::integer, [](const CleanRule& r) -> V { return r.minAgeDays; }},
        {"safety", FieldKind::text,
         [](const CleanRule& r) -> V { return std::string(rawValue(r.safety)); }},
        {"optIn", FieldKind::flag,
         [](const CleanRule& r) -> V { return r.safety == SafetyLevel::optIn; }},
        {"note", FieldKind::text, [](const CleanRule& r) -> V { return r.note; }},
        {"requiresFullDiskAccess", FieldKind::flag,
         [](const CleanRule& r) -> V { return r.requiresFullDiskAccess; }},
    });
    return table;
}

// Every figure here is computed when read: totalBytes and estimated each call freed(), which walks
// every item of every rule result, so reading both costs two full passes.
template <>
std::span<const Field<JunkScanResult>> fieldsOf<JunkScanResult>() {
    using V = FieldValue;
    using R = JunkScanResult;
    // moreCount sums the per-rule counts of items the limit left out. ruleCount is the number of
    // rule results, including ones that listed no item, passed through countOf.
    static const auto table = std::to_array<Field<R>>({
        {"startedAt", FieldKind::date, [](const R& r) -> V { return r.startedAt; }},
        {"finishedAt", FieldKind::date, [](const R& r) -> V { return r.finishedAt; }},
        {"cancelled", FieldKind::flag, [](const R& r) -> V { return r.cancelled; }},
        {"totalBytes", FieldKind::integer, [](const R& r) -> V { return r.totalBytes(); }},
        {"estimated", FieldKind::flag, [](const R& r) -> V { return r.freed().estimated; }},
        {"itemCount", FieldKind::integer, [](const R& r) -> V { return r.itemCount(); }},
        {"moreCount", FieldKind::integer, [](const R& r) -> V { return r.moreCount(); }},
        {"ruleCount", FieldKind::integer,
         [](const R& r) -> V { return countOf(r.results.size()); }},
    });
    return table;
}

}  // namespace kelvane
