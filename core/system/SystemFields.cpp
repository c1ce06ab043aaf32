// The fields of installed applications and login items, as every front end shows them.

#include <array>

#include "system/AppInventory.h"
#include "system/StartupItems.h"

namespace kelvane {

namespace {

// An empty list of desktops means every desktop: left out rather than shown empty.
FieldValue desktops(const std::vector<std::string>& names) {
    // A non-empty list is passed on whole, so an entry with OnlyShowIn of one desktop gives a
    // one-name value.
    return names.empty() ? FieldValue() : FieldValue(names);
}

}  // namespace

// Each row pairs a field name and kind with a getter; optional members go through optionalField
// and the source enum is shown as its raw text.
template <>
std::span<const Field<InstalledApp>> fieldsOf<InstalledApp>() {
    using V = FieldValue;
    using A = InstalledApp;
    // Built once, on the first call, as a function-local static whose initialisation the language
    // makes thread-safe; the span handed out points into it, so it stays valid for the rest of the
    // program.
    static const auto table = std::to_array<Field<A>>({
        {"path", FieldKind::path, [](const A& a) -> V { return a.path; }},
        {"bundleID", FieldKind::text, [](const A& a) -> V { return a.bundleID; }},
        {"name", FieldKind::text, [](const A& a) -> V { return a.name; }},
        {"version", FieldKind::text, [](const A& a) -> V { return a.version; }},
        {"source", FieldKind::text,
         [](const A& a) -> V { return std::string(rawValue(a.source)); }},
        {"size", FieldKind::integer, [](const A& a) -> V { return a.size; }},
        {"modified", FieldKind::date, [](const A& a) -> V { return a.modified; }},
        {"lastOpened", FieldKind::date,
         [](const A& a) -> V { return optionalField(a.lastOpened); }},
        {"executable", FieldKind::path,
         [](const A& a) -> V { return optionalField(a.executable); }},
        {"icon", FieldKind::path, [](const A& a) -> V { return optionalField(a.icon); }},
        {"launcherOnly", FieldKind::text,
         [](const A& a) -> V { return optionalField(a.launcherOnly); }},
    });
    // The array converts to a span over the static storage, keeping the rows in the order written
    // above.
    return table;
}

// Here kind and source become their EnumCases strings, so StartupKind::systemAgent shows as
// "systemAgent" and StartupSource::systemdUnit as "systemdUnit".
template <>
std::span<const Field<StartupItem>> fieldsOf<StartupItem>() {
    using V = FieldValue;
    using S = StartupItem;
    // The two desktop lists go through desktops, so an empty one yields an empty FieldValue
    // instead of an empty list.
    static const auto table = std::to_array<Field<S>>({
        {"path", FieldKind::path, [](const S& s) -> V { return s.path; }},
        {"label", FieldKind::text, [](const S& s) -> V { return s.label; }},
        {"program", FieldKind::path, [](const S& s) -> V { return optionalField(s.program); }},
        {"runAtLoad", FieldKind::flag, [](const S& s) -> V { return s.runAtLoad; }},
        {"kind", FieldKind::text, [](const S& s) -> V { return std::string(rawValue(s.kind)); }},
        {"source", FieldKind::text,
         [](const S& s) -> V { return std::string(rawValue(s.source)); }},
        {"isEnabled", FieldKind::flag, [](const S& s) -> V { return s.isEnabled; }},
        {"canToggle", FieldKind::flag, [](const S& s) -> V { return s.canToggle; }},
        {"onlyShowIn", FieldKind::names, [](const S& s) -> V { return desktops(s.onlyShowIn); }},
        {"notShowIn", FieldKind::names, [](const S& s) -> V { return desktops(s.notShowIn); }},
    });
    // As for InstalledApp, the span views the static table and never dangles.
    return table;
}

}  // namespace kelvane
