// The clean every screen starts: the chosen items move to a new quarantine batch off the main
// thread, then leave every result that shows them, and the history records the clean.

#include <algorithm>
#include <variant>

#include "AppState.h"
#include "AppStateWork.h"
#include "model/Format.h"
#include "platform/Uuid.h"

namespace kelvane {

namespace {

// The category name comes from the first rule whose id matches the item's ruleID, using that
// rule's group title. Only when no rule matches are the two fixed ids checked, and any other id
// falls back to "Other".
std::string categoryOf(const ScanItem& item, const std::vector<CleanRule>& rules) {
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const CleanRule& r) { return r.id == item.ruleID; });
    if (rule != rules.end()) {
        return std::string(title(rule->group));  // a rule's category is its group's title
    }
    if (item.ruleID == largeFilesRuleID) {
        return "Large files";
    }
    if (item.ruleID == duplicatesRuleID) {
        return "Duplicates";
    }
    return "Other";
}

// This is the background result when quarantine returned a batch. The report travels with it so
// completion can list the paths left in place and the refused items.
struct CleanDone {
    QuarantineBatch batch;
    QuarantineReport report;
};
// This is the background result when quarantine threw. message holds the exception text, and
// refused holds whatever refusals the report had gathered before the throw.
struct CleanFailed {
    std::string message;
    std::vector<Refusal> refused;
};
using CleanOutcome = std::variant<CleanDone, CleanFailed>;

}  // namespace

// The flag and the count are compared as a pair, and isCleaningChanged is emitted once only when
// either differs. Calling it twice with the same pair emits nothing.
void AppState::setCleaning(bool cleaning, int count) {
    if (isCleaning_ != cleaning || cleaningCount_ != count) {
        isCleaning_ = cleaning;
        cleaningCount_ = count;
        emit isCleaningChanged();
    }
}

// An empty selection is ignored, and so is any call while isCleaning_ is already set. A clean of 3
// items sets the pair to (true, 3) before any work starts.
void AppState::clean(const std::vector<ScanItem>& items, const std::string& note) {
    if (items.empty() || isCleaning_) {
        return;
    }
    setCleaning(true, static_cast<int>(items.size()));
    // The retention days and the store are read here on the main thread and copied into both
    // lambdas. The success notice therefore shows the retention setting as it was when the clean
    // began.
    const auto retentionDays = settings_.retentionDays;
    const auto store = quarantineStore();
    // The work id is later handed to endWork, the stop token lets the user stop this clean, and
    // the progress callback is passed into quarantine.
    auto work = beginWork(Operation::clean);
    inBackground(
        indexWriter_, Operation::clean,
        [store, items, note, rules = rules_, ignoreList = ignoreList(), work]() -> CleanOutcome {
            // report is declared outside the try, so refusals recorded before an exception still
            // reach CleanFailed.
            QuarantineReport report;
            try {
                auto batch = store.quarantine(items, rules, ignoreList, note, work.stop, &report,
                                              work.progress);
                return CleanDone{std::move(batch), std::move(report)};
            } catch (const std::exception& error) {
                return CleanFailed{error.what(), std::move(report.refused)};
            }
        },
        [store, items, note, retentionDays, id = work.id, stop = work.stop](AppState& self,
                                                                            CleanOutcome outcome) {
            // The work is ended and the flag cleared before either branch runs, so failure and
            // success both leave the controller idle. Passing the current count means only the
            // flag changes.
            self.endWork(id);
            self.setCleaning(false, self.cleaningCount_);
            if (auto* failed = std::get_if<CleanFailed>(&outcome)) {
                self.lastCleanRefusals_ = std::move(failed->refused);
                // When a requested stop made quarantine throw, the outcome reads as a stop rather
                // than an error. The refusals are still kept in lastCleanRefusals_.
                if (stop.stop_requested()) {
                    self.conclude(Operation::clean, "Clean stopped. Nothing was moved.",
                                  NoticeKind::stopped);
                    return;
                }
                // With no batch to show them, the notice names the first item that stayed.
                auto notice = failed->message;
                // Two refusals give the itemsStayed text, then " the first, ", then the first
                // item's short path and its reason. With one refusal only a space separates them.
                if (const auto& refused = self.lastCleanRefusals_; !refused.empty()) {
                    notice += " " + Format::itemsStayed(std::ssize(refused), ':');
                    notice += refused.size() == 1 ? " " : " the first, ";
                    notice +=
                        Format::shortPath(refused.front().path) + ": " + refused.front().reason;
                }
                self.conclude(Operation::clean, notice, NoticeKind::error);
                return;
            }
            // CleanDone is the only other alternative of the variant, so std::get here cannot
            // throw.
            const auto& [batch, report] = std::get<CleanDone>(outcome);
            const auto& leftInPlace = report.leftInPlace;
            self.lastCleanBatch_ = batch;
            self.lastCleanRefusals_ = report.refused;
            // moved is keyed by original path, the same key used to filter movedItems and to trim
            // results. Only items that actually entered the batch leave the screens or count
            // toward freed.
            std::set<std::string> moved;
            for (const auto& entry : batch.items) {
                moved.insert(entry.originalPath);
            }
            // What the batch gives back once deleted: copies that share blocks only with each
            // other free them together, a copy that shares them with what stays frees nothing.
            std::vector<const ScanItem*> movedItems;
            for (const auto& item : items) {
                if (moved.contains(item.path)) {
                    movedItems.push_back(&item);
                }
            }
            const auto freed = freedBy(movedItems).bytes;
            // Results are trimmed, batches reread from the store and the volume refreshed before
            // history is written. History lists the categories of every requested item, not only
            // the moved ones.
            self.removeCleanedItems(moved);
            self.quarantine_.readBatches(store);
            self.refreshVolume();
            self.addHistory(CleanHistoryEntry{
                .id = platform::makeUUID(),
                .date = self.options_.clock(),
                .bytes = freed,
                .itemCount = static_cast<std::int64_t>(batch.items.size()),
                .categories = self.categories(items),
                .note = note,
                .batchID = batch.id,
            });
            auto notice = "Moved " + Format::bytes(freed) + " to quarantine. Restore it within " +
                          std::to_string(retentionDays) + " days.";
            // One path left in place is named by its short path, while two or more are given only
            // as a file count.
            if (leftInPlace.size() == 1) {
                notice += " Part of " + Format::shortPath(leftInPlace.front()) +
                          " could not be removed and stays where it was.";
            } else if (leftInPlace.size() > 1) {
                notice += " Part of " + Format::fileCount(std::ssize(leftInPlace)) +
                          " could not be removed and stays where it was.";
            }
            if (!report.refused.empty()) {
                notice += " " + Format::itemsStayed(std::ssize(report.refused));
            }
            // A stop that still produced a batch reports what moved, prefixed with "Stopped." and
            // marked with the stopped kind.
            if (stop.stop_requested()) {
                self.conclude(Operation::clean, "Stopped. " + notice, NoticeKind::stopped);
                return;
            }
            self.conclude(Operation::clean, notice, NoticeKind::success);
        });
}

// Each result is copied, trimmed and written back only if something was removed, so a result with
// no matching paths is never set again.
void AppState::removeCleanedItems(const std::set<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    const auto cleaned = [&](const ScanItem& item) { return paths.contains(item.path); };
    if (const auto& junk = junk_.result()) {
        auto trimmed = *junk;
        std::size_t removed = 0;
        for (auto& rule : trimmed.results) {
            removed += std::erase_if(rule.items, cleaned);
        }
        if (removed != 0) {
            junk_.setResult(std::move(trimmed));
        }
    }
    if (const auto& large = largeFiles_.result()) {
        auto trimmed = *large;
        if (std::erase_if(trimmed.items, cleaned) != 0) {
            largeFiles_.setResult(std::move(trimmed));
        }
    }
    if (const auto& duplicates = duplicates_.result()) {
        auto trimmed = *duplicates;
        std::size_t removed = 0;
        for (auto& group : trimmed.groups) {
            removed += std::erase_if(group.files, cleaned);
        }
        if (removed != 0) {
            // Only after removals, groups left with fewer than two files are dropped, since a lone
            // file duplicates nothing; a group of 2 that lost one file disappears.
            std::erase_if(trimmed.groups,
                          [](const DuplicateGroup& group) { return group.files.size() < 2; });
            duplicates_.setResult(std::move(trimmed));
        }
    }
}

// The std::set removes repeats and sorts the names. Two junk items from the same group plus one
// large file give exactly two categories.
std::vector<std::string> AppState::categories(const std::vector<ScanItem>& items) const {
    std::set<std::string> names;
    for (const auto& item : items) {
        names.insert(categoryOf(item, rules_));
    }
    return {names.begin(), names.end()};
}

}  // namespace kelvane
