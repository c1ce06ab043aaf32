// The fields of the large file and duplicate results, as every front end shows them.

#include <array>

#include "scan/DuplicateScan.h"
#include "scan/LargeFileScan.h"

namespace kelvane {

template <>
std::span<const Field<LargeFileScan>> fieldsOf<LargeFileScan>() {
    using V = FieldValue;
    using S = LargeFileScan;
    static const auto table = std::to_array<Field<S>>({
        {"root", FieldKind::path, [](const S& s) -> V { return s.root; }},
        {"minSize", FieldKind::integer, [](const S& s) -> V { return s.minSize; }},
        {"scannedFiles", FieldKind::integer, [](const S& s) -> V { return s.scannedFiles; }},
        {"unreadableFolders", FieldKind::integer,
         [](const S& s) -> V { return s.unreadableFolders; }},
        {"cancelled", FieldKind::flag, [](const S& s) -> V { return s.cancelled; }},
        {"truncated", FieldKind::flag, [](const S& s) -> V { return s.truncated; }},
        {"totalBytes", FieldKind::integer, [](const S& s) -> V { return s.totalBytes(); }},
        {"itemCount", FieldKind::integer, [](const S& s) -> V { return countOf(s.items.size()); }},
    });
    return table;
}

template <>
std::span<const Field<DuplicateGroup>> fieldsOf<DuplicateGroup>() {
    using V = FieldValue;
    using G = DuplicateGroup;
    static const auto table = std::to_array<Field<G>>({
        {"id", FieldKind::text, [](const G& g) -> V { return g.id; }},
        {"hash", FieldKind::text, [](const G& g) -> V { return g.hash; }},
        {"size", FieldKind::integer, [](const G& g) -> V { return g.size; }},
        {"reclaimableBytes", FieldKind::integer,
         [](const G& g) -> V { return g.reclaimableBytes(); }},
        {"fileCount", FieldKind::integer, [](const G& g) -> V { return countOf(g.files.size()); }},
    });
    return table;
}

template <>
std::span<const Field<DuplicateScan>> fieldsOf<DuplicateScan>() {
    using V = FieldValue;
    using S = DuplicateScan;
    static const auto table = std::to_array<Field<S>>({
        {"root", FieldKind::path, [](const S& s) -> V { return s.root; }},
        {"minSize", FieldKind::integer, [](const S& s) -> V { return s.minSize; }},
        {"scannedFiles", FieldKind::integer, [](const S& s) -> V { return s.scannedFiles; }},
        {"skippedHardLinks", FieldKind::integer,
         [](const S& s) -> V { return s.skippedHardLinks; }},
        {"skippedProtected", FieldKind::integer,
         [](const S& s) -> V { return s.skippedProtected; }},
        {"unreadableFolders", FieldKind::integer,
         [](const S& s) -> V { return s.unreadableFolders; }},
        {"cancelled", FieldKind::flag, [](const S& s) -> V { return s.cancelled; }},
        {"truncated", FieldKind::flag, [](const S& s) -> V { return s.truncated; }},
        {"reclaimableBytes", FieldKind::integer,
         [](const S& s) -> V { return s.reclaimableBytes(); }},
        {"groupCount", FieldKind::integer,
         [](const S& s) -> V { return countOf(s.groups.size()); }},
        {"fileCount", FieldKind::integer, [](const S& s) -> V { return s.fileCount(); }},
        {"copyBytes", FieldKind::integer, [](const S& s) -> V { return s.copyBytes(); }},
    });
    return table;
}

}  // namespace kelvane
