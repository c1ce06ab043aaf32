#pragma once

// The values a scan produces: the item offered for removal, per-rule and whole-scan results,
// progress reports and the scanning engine's error.

#include <array>
#include <compare>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "model/CleanRule.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "support/Fields.h"
#include "support/RawEnum.h"

namespace kelvane {

// Blocks a file shares with other files or snapshots, by their place on the device. Removing
// the file frees them only when every other holder goes too.
struct SharedBlocks {
    std::uint64_t device = 0;
    std::uint64_t physical = 0;
    std::uint64_t length = 0;
    auto operator<=>(const SharedBlocks&) const = default;
};
// Items keep at most this many: a set's sum counts the rest as staying, so it never says more
// than removing the set gives back.
inline constexpr std::size_t maxSharedBlocks = 64;

struct ScanItem {
    enum class Kind { file, folder };

    std::string path;
    std::int64_t size = 0;
    Date modified = distantPast();
    std::string ruleID;
    RuleGroup group = RuleGroup::system;
    Kind kind = Kind::file;
    // What the item was when it was found, so that the move can refuse one that changed
    // since the user reviewed it: its identity and, for a file, its length and link count.
    // Zero when not known.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t length = 0;
    std::uint64_t linkCount = 0;
    // What removing the item alone gives back where that is not `size`: blocks it shares with
    // other files or snapshots stay, and compressed data takes less than its length.
    std::optional<std::int64_t> reclaimable = std::nullopt;
    bool estimated = false;  // compressed data, whose place on the disk is worked out
    std::vector<SharedBlocks> sharedBlocks = {};

    std::int64_t freed() const { return reclaimable.value_or(size); }
    // Records the values found for it (`values` of the item itself, not through a link).
    ScanItem& remember(const platform::EntryValues& values);

    const std::string& id() const { return path; }
    std::string url() const;
    std::string name() const;
    std::string parentPath() const;

    bool operator==(const ScanItem&) const = default;
};

template <>
struct EnumCases<ScanItem::Kind> {
    static constexpr std::array table{
        std::pair{ScanItem::Kind::file, std::string_view{"file"}},
        std::pair{ScanItem::Kind::folder, std::string_view{"folder"}},
    };
};

// What removing `removed` together gives back while `kept` stays: each item's own figure, plus
// the blocks that only removed items share, once.
struct FreedSpace {
    std::int64_t bytes = 0;
    // Part of it is worked out rather than read: compressed data, or blocks that removed items
    // share among themselves and that something else (a snapshot) might share too.
    bool estimated = false;
};
FreedSpace freedBy(const std::vector<const ScanItem*>& removed,
                   const std::vector<const ScanItem*>& kept = {});
template <typename Items>
FreedSpace freedByAll(const Items& items) {
    std::vector<const ScanItem*> removed;
    removed.reserve(items.size());
    for (const auto& item : items) {
        removed.push_back(&item);
    }
    return freedBy(removed);
}

struct RuleScanResult {
    CleanRule rule;
    std::vector<ScanItem> items;
    std::int64_t skipped = 0;
    std::optional<std::string> error;
    // More items qualified than the per-rule limit lists: how many, and their bytes. They are
    // counted, not kept; a scan after the listed ones are cleaned lists them.
    bool truncated = false;
    std::int64_t moreCount = 0;
    std::int64_t moreBytes = 0;

    const std::string& id() const { return rule.id; }
    // What cleaning every listed item gives back.
    std::int64_t totalBytes() const;
};

struct JunkScanResult {
    std::vector<RuleScanResult> results;
    Date startedAt = distantPast();
    Date finishedAt = distantPast();
    bool cancelled = false;

    std::int64_t totalBytes() const;
    FreedSpace freed() const;
    std::int64_t itemCount() const;
    // The items the per-rule limits left out of the lists.
    std::int64_t moreCount() const;
    // Every item, rule result after rule result, each in its stored order.
    std::vector<ScanItem> allItems() const;
};

struct ScanProgress {
    std::string title;
    std::int64_t completedRules = 0;
    std::int64_t totalRules = 0;
    std::int64_t filesSeen = 0;
    // True while one rule's folder is walked (`title` is the rule's name); false before the
    // first rule and after the last.
    bool insideRule = false;

    double fraction() const;
};

class ScanError : public std::exception {
  public:
    enum class Kind { unreadable, cancelled };

    static ScanError unreadable(std::string path) { return {Kind::unreadable, std::move(path)}; }
    static ScanError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    ScanError(Kind kind, std::string path);

    Kind kind_;
    std::string path_;
    std::string description_;
};

template <>
std::span<const Field<ScanItem>> fieldsOf<ScanItem>();
template <>
std::span<const Field<JunkScanResult>> fieldsOf<JunkScanResult>();

}  // namespace kelvane

template <>
struct std::hash<kelvane::ScanItem> {
    std::size_t operator()(const kelvane::ScanItem& item) const noexcept;
};
