// The fields of the large file and duplicate results, as every front end shows them.

#include <array>

#include "model/Format.h"
#include "scan/DuplicateScan.h"
#include "scan/LargeFileScan.h"
#include "support/Saturating.h"

namespace kelvane {

namespace {

// Builds the sentence shown when a scan hit its budget. `missed` fills in what may be absent
// ("some" for large files, "some duplicates" for duplicates), and the scanned count goes through
// Format::fileCount.
std::string budgetSentence(std::int64_t scannedFiles, const char* missed) {
    return "The scan stopped at its limit after " + Format::fileCount(scannedFiles) +
           ", so it may have missed " + missed + ". Choose a smaller folder for a complete list.";
}

// Puts `second` after `first` with one space between them when `first` holds text, and returns
// `second` alone otherwise. This lets the budget sentence either follow a count note or stand as
// the whole note.
std::string joined(std::optional<std::string> first, const std::string& second) {
    return first ? *first + " " + second : second;
}

}  // namespace

// Returns nullopt when moreCount is 0 and the budget was not reached. Otherwise it picks one of
// two count sentences by whether any items are listed, then appends the budget sentence when
// budgetReached is set.
std::optional<std::string> LargeFileScan::limitNote() const {
    std::optional<std::string> note;
    const auto shown = countOf(items.size());
    // Example: 50 items listed and moreCount 30 gives "Showing the largest 50 of " followed by
    // Format::fileCount of saturatingAdd(50, 30), so the total counts both the listed and the
    // omitted files.
    if (moreCount > 0 && shown > 0) {
        note = "Showing the largest " + Format::integer(shown) + " of " +
               Format::fileCount(saturatingAdd(shown, moreCount)) +
               "; clean these, then scan again.";
    } else if (moreCount > 0) {
        note = "The listed files are cleaned; " + Format::integer(moreCount) +
               " more over the size were left out of the list. Scan again to see them.";
    }
    // The budget sentence joins whatever count note was chosen. With no count note, it becomes the
    // note by itself.
    if (budgetReached) {
        note = joined(note, budgetSentence(scannedFiles, "some"));
    }
    return note;
}

// Follows the same three cases as the large-file note, but counts groups. Here the omitted part is
// reported as the number of groups plus the bytes they could free (moreBytes), not as a total of
// listed and omitted.
std::optional<std::string> DuplicateScan::limitNote() const {
    std::optional<std::string> note;
    const auto shown = countOf(groups.size());
    if (moreGroups > 0 && shown > 0) {
        note = "Showing the " + Format::integer(shown) + " groups that free the most; " +
               Format::integer(moreGroups) + " more groups could free " + Format::bytes(moreBytes) +
               ". Clean these, then scan again.";
    } else if (moreGroups > 0) {
        note = "The listed groups are cleaned; " + Format::integer(moreGroups) +
               " more groups could free " + Format::bytes(moreBytes) + ". Scan again to see them.";
    }
    if (budgetReached) {
        note = joined(note, budgetSentence(scannedFiles, "some duplicates"));
    }
    return note;
}

// The table is a function-local static, so it is built on the first call. The span returned points
// into it, and findField and fieldsJson walk these fields in this order. Derived values such as
// totalBytes() and limitNote() are computed each time a field's reader runs.
template <>
std::span<const Field<LargeFileScan>> fieldsOf<LargeFileScan>() {
    using V = FieldValue;
    using S = LargeFileScan;
    // limitNote goes through optionalField, so a scan with no note yields an absent value and
    // putField leaves that key out.
    static const auto table = std::to_array<Field<S>>({
        {"root", FieldKind::path, [](const S& s) -> V { return s.root; }},
        {"minSize", FieldKind::integer, [](const S& s) -> V { return s.minSize; }},
        {"scannedFiles", FieldKind::integer, [](const S& s) -> V { return s.scannedFiles; }},
        {"unreadableFolders", FieldKind::integer,
         [](const S& s) -> V { return s.unreadableFolders; }},
        {"cancelled", FieldKind::flag, [](const S& s) -> V { return s.cancelled; }},
        {"truncated", FieldKind::flag, [](const S& s) -> V { return s.truncated; }},
        {"totalBytes", FieldKind::integer, [](const S& s) -> V { return s.totalBytes(); }},
        {"sizeBytes", FieldKind::integer, [](const S& s) -> V { return s.sizeBytes(); }},
        {"itemCount", FieldKind::integer, [](const S& s) -> V { return countOf(s.items.size()); }},
        {"budgetReached", FieldKind::flag, [](const S& s) -> V { return s.budgetReached; }},
        {"moreCount", FieldKind::integer, [](const S& s) -> V { return s.moreCount; }},
        {"moreBytes", FieldKind::integer, [](const S& s) -> V { return s.moreBytes; }},
        {"limitNote", FieldKind::text,
         [](const S& s) -> V { return optionalField(s.limitNote()); }},
    });
    return table;
}

// Describes one duplicate group. reclaimableBytes and sharesStorage come from the group's own
// member functions, and fileCount is the length of its files list converted by countOf.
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
        {"sharesStorage", FieldKind::flag, [](const G& g) -> V { return g.sharesStorage(); }},
        {"fileCount", FieldKind::integer, [](const G& g) -> V { return countOf(g.files.size()); }},
    });
    return table;
}

// The scan-wide duplicate fields. groupCount is the number of groups listed, while moreGroups and
// moreBytes describe those left out. limitNote is absent whenever DuplicateScan::limitNote returns
// nullopt.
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
        {"budgetReached", FieldKind::flag, [](const S& s) -> V { return s.budgetReached; }},
        {"moreGroups", FieldKind::integer, [](const S& s) -> V { return s.moreGroups; }},
        {"moreBytes", FieldKind::integer, [](const S& s) -> V { return s.moreBytes; }},
        {"limitNote", FieldKind::text,
         [](const S& s) -> V { return optionalField(s.limitNote()); }},
    });
    return table;
}

}  // namespace kelvane
