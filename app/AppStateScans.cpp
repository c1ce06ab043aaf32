// The controller's scans and cleans: the quick scan and its clean, the deep scan, and the
// large file and duplicate searches.
//
// Each scan's completion is tied to the task it belongs to: it clears the handle, the busy
// flag and the progress only while they are still its own, so a scan started right after a
// cancel keeps its state when the cancelled one reports back.

#include <algorithm>
#include <variant>

#include "AppState.h"
#include "AppStateWork.h"
#include "DeepScanProgress.h"
#include "files/AppPaths.h"
#include "files/SafetyPolicy.h"
#include "model/Format.h"
#include "platform/Uuid.h"
#include "scan/CleanScanner.h"

namespace kelvane {

namespace {

// The per-rule item cap is 8,000 for quick and the separate large and duplicate scans, and 20,000
// for the deep scan. largeFileLimit is the default result cap in scannerFor.
constexpr int quickItemsPerRule = 8'000;
constexpr int deepItemsPerRule = 20'000;
constexpr int largeFileLimit = 2'000;
constexpr std::int64_t megabyte = 1'048'576;
// These limits apply only to the deep scan: large files of 100 MB and up, duplicates of 10 MB and
// up, with file-count caps passed to each scanner.
constexpr std::int64_t deepLargeMinSize = 100 * megabyte;
constexpr std::int64_t deepDuplicateMinSize = 10 * megabyte;
constexpr std::int64_t largeScanFileLimit = 400'000;
constexpr std::int64_t duplicateScanFileLimit = 120'000;

// The safety policy is built from the ignore list. resultLimit stays at 2,000 unless a caller
// passes its own, as runLargeScan does.
CleanScanner scannerFor(const std::vector<std::string>& ignoreList, int itemsPerRule,
                        int resultLimit = largeFileLimit) {
    return CleanScanner{SafetyPolicy{ignoreList}, itemsPerRule, resultLimit};
}

// This is true only when a handle exists and carries this task's id. A completion from a task that
// was replaced therefore fails the check and leaves the newer task's state alone.
bool owns(const std::optional<app::TaskHandle>& handle, std::uint64_t task) {
    return handle && handle->id == task;
}

// This also requires isLive on the owned handle, and progress callbacks use it to decide whether
// to apply their update.
bool ownsLive(const std::optional<app::TaskHandle>& handle, std::uint64_t task) {
    return owns(handle, task) && handle->isLive();
}

// The size is clamped to at least 1 MB. Zero or a negative value gives 1,048,576 bytes, while 50
// gives 52,428,800.
std::int64_t minSizeFor(int megabytes) {
    return static_cast<std::int64_t>(std::max(megabytes, 1)) * megabyte;
}

// This gives the history category: a matching rule's group title, then the two fixed ids, else
// "Other".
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

// This is the background result for a clean that returned a batch, along with its report.
struct CleanDone {
    QuarantineBatch batch;
    QuarantineReport report;
};
// This is the background result for a clean that threw, with the refusals gathered before the
// throw.
struct CleanFailed {
    std::string message;
    std::vector<Refusal> refused;
};
using CleanOutcome = std::variant<CleanDone, CleanFailed>;

}  // namespace

// isScanning_ is shared by the quick and deep scans, so it is recomputed from both handles rather
// than simply cleared. A quick scan finishing while the deep scan is live leaves it true.
void AppState::settleScanningFlag() {
    const bool running = (scanTask_ && scanTask_->isLive()) || (deepTask_ && deepTask_->isLive());
    setFlag(&AppState::isScanning_, running, &AppState::isScanningChanged);
}

// --- Quick scan ------------------------------------------------------------------------------

void AppState::runScan(bool openWhenDone) {
    // isScanning_ is also set by the deep scan, so no quick scan starts while either one runs.
    if (isScanning_) {
        return;
    }
    setScanMode(ScanMode::quick);
    setFlag(&AppState::isScanning_, true, &AppState::isScanningChanged);
    // With zero active rules shownTotal is 1, so the progress total is never zero.
    const std::int64_t shownTotal =
        std::max<std::int64_t>(static_cast<std::int64_t>(activeRules().size()), 1);
    setProgress(ScanProgress{"Preparing", 0, shownTotal, 0});

    // The stop token is taken before the task moves into scanTask_. The worker keeps the token and
    // the id, never the handle.
    auto task = newTask();
    const auto id = task.id;
    const auto stop = task.stop.get_token();
    scanTask_ = std::move(task);
    inBackground(
        workers_,
        [this, id, stop, shownTotal, probe = options_.progressProbe, rules = rules_,
         enabled = settings_.enabledRuleIDs, ignoreList = ignoreList()] {
            // This runs on the worker and posts a copy of the progress to the main thread, calling
            // the probe first if one is set.
            const auto report = [&](const ScanProgress& p) {
                if (probe) {
                    probe("quick");
                }
                ScanProgress shown = p;
                // A report with no rule total, such as an early stage, is shown against
                // shownTotal; for example 0 of 0 becomes 0 of 5 when five rules are active.
                if (p.totalRules == 0) {
                    shown.completedRules = 0;
                    shown.totalRules = shownTotal;
                }
                onMain([id, shown](AppState& self) {
                    // Progress is applied only while this task still owns scanTask_ and ownsLive
                    // passes, so a replaced scan cannot overwrite the new one's bar.
                    if (ownsLive(self.scanTask_, id)) {
                        self.setProgress(shown);
                    }
                });
            };
            // The scanner is built on the worker from the captured ignore list, with the quick
            // per-rule cap.
            return scannerFor(ignoreList, quickItemsPerRule)
                .scanJunk(rules, enabled, ignoreList, report, stop);
        },
        [id, openWhenDone](AppState& self, JunkScanResult result) {
            self.finishJunk(id, result, openWhenDone);
        });
}

// The handle and progress are cleared only if still owned, but the flag is always recomputed. A
// cancelled result then only notifies: no result, scan date or settings change.
void AppState::finishJunk(std::uint64_t task, const JunkScanResult& result, bool openWhenDone) {
    if (owns(scanTask_, task)) {
        scanTask_.reset();
        setProgress(std::nullopt);
    }
    settleScanningFlag();
    if (result.cancelled) {
        notify("Scan stopped.", NoticeKind::stopped);
        return;
    }
    setJunkResult(result);
    lastScanDate_ = options_.clock();
    emit lastScanDateChanged();
    settings_.lastScanDate = lastScanDate_;
    persistSettings();
    refreshVolume();
    // The section switches only when the caller asked for it and at least one rule produced
    // results.
    if (openWhenDone && !result.results.empty()) {
        setSection(AppSection::junk);
    }
    if (result.totalBytes() != 0) {
        notify("Found " + Format::bytes(result.totalBytes()) + " in " +
                   Format::fileCount(result.itemCount()) + ".",
               NoticeKind::success);
    } else {
        notify("Nothing to clean was found.", NoticeKind::nothingToDo);
    }
}

// Stop is requested on every existing task, but the handles stay set. Each task's finish or stop
// call still sees its own handle and resets it when it reports back.
void AppState::cancelScan() {
    for (auto* task : {&scanTask_, &deepTask_, &largeTask_, &duplicateTask_}) {
        if (*task) {
            (*task)->stop.request_stop();
        }
    }
    // The flags and the progress are cleared at once, without waiting for the workers to report.
    setFlag(&AppState::isScanning_, false, &AppState::isScanningChanged);
    setFlag(&AppState::isDeepScanning_, false, &AppState::isDeepScanningChanged);
    setFlag(&AppState::isScanningLarge_, false, &AppState::isScanningLargeChanged);
    setFlag(&AppState::isScanningDuplicates_, false, &AppState::isScanningDuplicatesChanged);
    setProgress(std::nullopt);
    setDeep("", 0);
}

// --- Cleans ----------------------------------------------------------------------------------

void AppState::cleanJunk(const std::vector<ScanItem>& items) {
    // Items whose rule was switched off since the scan are dropped. If none remain, nothing is
    // cleaned and an error notice asks for a new scan.
    std::vector<ScanItem> kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [&](const ScanItem& item) {
        return settings_.enabledRuleIDs.contains(item.ruleID);
    });
    if (kept.empty()) {
        notify("Those rules are off now. Run a new scan.", NoticeKind::error);
        return;
    }
    clean(kept, "Junk clean");
}

void AppState::clean(const std::vector<ScanItem>& items, const std::string& note) {
    if (items.empty() || isCleaning_) {
        return;
    }
    // The count is stored before the flag is set, so listeners of isCleaningChanged already read
    // the new count.
    cleaningCount_ = static_cast<int>(items.size());
    setFlag(&AppState::isCleaning_, true, &AppState::isCleaningChanged);
    const auto retentionDays = settings_.retentionDays;
    const auto store = quarantineStore();
    inBackground(
        indexWriter_,
        [store, items, note, rules = rules_, ignoreList = ignoreList(),
         stop = lifetime_.get_token()]() -> CleanOutcome {
            // report lives outside the try, so refusals gathered before a throw survive into
            // CleanFailed.
            QuarantineReport report;
            try {
                auto batch = store.quarantine(items, rules, ignoreList, note, stop, &report);
                return CleanDone{std::move(batch), std::move(report)};
            } catch (const std::exception& error) {
                return CleanFailed{error.what(), std::move(report.refused)};
            }
        },
        [store, items, note, retentionDays](AppState& self, CleanOutcome outcome) {
            // The flag is cleared before either branch, so both failure and success end the busy
            // state.
            self.setFlag(&AppState::isCleaning_, false, &AppState::isCleaningChanged);
            if (auto* failed = std::get_if<CleanFailed>(&outcome)) {
                self.lastCleanRefusals_ = std::move(failed->refused);
                // With no batch to show them, the notice names the first item that stayed.
                auto notice = failed->message;
                // Two refusals read as the itemsStayed text, " the first, ", then one path and its
                // reason. One refusal joins them with a space.
                if (const auto& refused = self.lastCleanRefusals_; !refused.empty()) {
                    notice += " " + Format::itemsStayed(std::ssize(refused), ':');
                    notice += refused.size() == 1 ? " " : " the first, ";
                    notice +=
                        Format::shortPath(refused.front().path) + ": " + refused.front().reason;
                }
                self.notify(notice, NoticeKind::error);
                return;
            }
            // The failure branch has returned, so the variant must hold CleanDone here.
            const auto& [batch, report] = std::get<CleanDone>(outcome);
            const auto& leftInPlace = report.leftInPlace;
            self.lastCleanBatch_ = batch;
            self.lastCleanRefusals_ = report.refused;
            // Original paths are the key removeCleanedItems matches, so refused items stay visible
            // in the results.
            std::set<std::string> moved;
            for (const auto& entry : batch.items) {
                moved.insert(entry.originalPath);
            }
            self.removeCleanedItems(moved);
            // The batch list is reread from the store after quarantine has written the new batch.
            self.setBatches(store.batches());
            self.refreshVolume();
            // The recorded bytes come from batch.remainingBytes(), and the categories cover every
            // requested item.
            self.addHistory(CleanHistoryEntry{
                .id = platform::makeUUID(),
                .date = self.options_.clock(),
                .bytes = batch.remainingBytes(),
                .itemCount = static_cast<std::int64_t>(batch.items.size()),
                .categories = self.categories(items),
                .note = note,
                .batchID = batch.id,
            });
            auto notice = "Moved " + Format::bytes(batch.remainingBytes()) +
                          " to quarantine. Restore it within " + std::to_string(retentionDays) +
                          " days.";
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
            // A clean that produced a batch always ends with the success kind, even when some
            // items were refused.
            self.notify(notice, NoticeKind::success);
        });
}

// Each result is copied, trimmed and set again only when at least one item was removed.
void AppState::removeCleanedItems(const std::set<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    const auto cleaned = [&](const ScanItem& item) { return paths.contains(item.path); };
    if (junkResult_) {
        auto trimmed = *junkResult_;
        std::size_t removed = 0;
        for (auto& rule : trimmed.results) {
            removed += std::erase_if(rule.items, cleaned);
        }
        if (removed != 0) {
            setJunkResult(std::move(trimmed));
        }
    }
    if (largeScan_) {
        auto trimmed = *largeScan_;
        if (std::erase_if(trimmed.items, cleaned) != 0) {
            setLargeScan(std::move(trimmed));
        }
    }
    if (duplicateScan_) {
        auto trimmed = *duplicateScan_;
        std::size_t removed = 0;
        for (auto& group : trimmed.groups) {
            removed += std::erase_if(group.files, cleaned);
        }
        if (removed != 0) {
            // Only after removals, groups with fewer than two files are dropped, since a single
            // file has no duplicate left.
            std::erase_if(trimmed.groups,
                          [](const DuplicateGroup& group) { return group.files.size() < 2; });
            setDuplicateScan(std::move(trimmed));
        }
    }
}

// The std::set removes repeated names and returns them sorted.
std::vector<std::string> AppState::categories(const std::vector<ScanItem>& items) const {
    std::set<std::string> names;
    for (const auto& item : items) {
        names.insert(categoryOf(item, rules_));
    }
    return {names.begin(), names.end()};
}

// --- Deep scan -------------------------------------------------------------------------------

void AppState::runDeepScan() {
    // A deep scan does not start while a quick, large or duplicate scan holds its flag.
    if (isScanning_ || isScanningLarge_ || isScanningDuplicates_) {
        return;
    }
    setScanMode(ScanMode::deep);
    // Both flags are set. isScanning_ blocks quick scans, and isDeepScanning_ is cleared only by
    // this task's stop or finish.
    setFlag(&AppState::isScanning_, true, &AppState::isScanningChanged);
    setFlag(&AppState::isDeepScanning_, true, &AppState::isDeepScanningChanged);
    setDeep("Preparing deep scan", 0);
    setProgress(std::nullopt);

    // A copy of the rules gets a minimum age of 0, so the deep scan ignores age limits while
    // rules_ itself is unchanged.
    auto rules = rules_;
    for (auto& rule : rules) {
        rule.minAgeDays = 0;
    }
    auto task = newTask();
    const auto id = task.id;
    const auto stop = task.stop.get_token();
    deepTask_ = std::move(task);
    // workers_.start is used directly because the body posts its own completion, and on a stop it
    // posts stopDeepScan instead.
    workers_.start([this, id, stop, rules = std::move(rules), probe = options_.progressProbe,
                    enabled = settings_.enabledRuleIDs, ignoreList = ignoreList(),
                    home = AppPaths::home()] {
        // This calls the probe, then posts the stage text and fraction to the main thread. They
        // are applied only while this task owns deepTask_ and ownsLive passes.
        const auto report = [&](std::string_view kind, std::string stage, double fraction) {
            if (probe) {
                probe(kind);
            }
            onMain([id, stage = std::move(stage), fraction](AppState& self) {
                if (ownsLive(self.deepTask_, id)) {
                    self.setDeep(stage, fraction);
                }
            });
        };
        // This is checked between phases. On a stop it posts stopDeepScan and the worker returns,
        // so no results are posted.
        const auto stopped = [&] {
            if (!stop.stop_requested()) {
                return false;
            }
            onMain([id](AppState& self) { self.stopDeepScan(id); });
            return true;
        };
        // One scanner serves all three phases, with the deep per-rule cap and the default 2,000
        // result limit.
        const auto scanner = scannerFor(ignoreList, deepItemsPerRule);

        auto junk = scanner.scanJunk(
            rules, enabled, ignoreList,
            [&](const ScanProgress& p) {
                report("deep-junk", "Junk: " + p.title, deepScan::junkFraction(p));
            },
            stop);
        if (stopped()) {
            return;
        }
        // The large files phase scans home for files of at least 100 MB with no age filter, capped
        // at 400,000 files.
        auto large = scanner.scanLargeFiles(
            home, deepLargeMinSize, 0, ignoreList, largeScanFileLimit,
            [&](std::int64_t n) {
                report("deep-large", deepScan::checkedText("Large files", n),
                       deepScan::largeFraction(n));
            },
            stop);
        if (stopped()) {
            return;
        }
        // No stopped() check follows this phase. A stop here is expected to show up as a cancelled
        // duplicate result, which finishDeepScan turns into a stop.
        auto duplicates = scanner.scanDuplicates(
            home, deepDuplicateMinSize, ignoreList, duplicateScanFileLimit,
            [&](std::int64_t n) {
                report("deep-duplicates", deepScan::checkedText("Duplicates", n),
                       deepScan::duplicateFraction(n));
            },
            stop);
        // All three results move into one main-thread call, so they are stored together or not at
        // all.
        onMain([id, junk = std::move(junk), large = std::move(large),
                duplicates = std::move(duplicates)](AppState& self) {
            self.finishDeepScan(id, junk, large, duplicates);
        });
    });
}

// The handle, flag and stage are cleared only if still owned. The flag is then settled and the
// notice shown even when a newer task owns the handle.
void AppState::stopDeepScan(std::uint64_t task) {
    if (owns(deepTask_, task)) {
        deepTask_.reset();
        setFlag(&AppState::isDeepScanning_, false, &AppState::isDeepScanningChanged);
        setDeep("", 0);
    }
    settleScanningFlag();
    notify("Deep scan stopped.", NoticeKind::stopped);
}

void AppState::finishDeepScan(std::uint64_t task, const std::optional<JunkScanResult>& junk,
                              const std::optional<LargeFileScan>& large,
                              const std::optional<DuplicateScan>& duplicates) {
    // A missing or cancelled result from any phase ends the deep scan as stopped, and none of the
    // three results is stored.
    if (!junk || !large || !duplicates || junk->cancelled || large->cancelled ||
        duplicates->cancelled) {
        stopDeepScan(task);
        return;
    }
    if (owns(deepTask_, task)) {
        deepTask_.reset();
        setFlag(&AppState::isDeepScanning_, false, &AppState::isDeepScanningChanged);
        setDeep("", 0);
    }
    settleScanningFlag();
    // All three results replace the previous ones, including those from separate large or
    // duplicate scans.
    setJunkResult(*junk);
    setLargeScan(*large);
    setDuplicateScan(*duplicates);
    lastScanDate_ = options_.clock();
    emit lastScanDateChanged();
    settings_.lastScanDate = lastScanDate_;
    persistSettings();
    refreshVolume();
    setSection(AppSection::overview);
    // Duplicates count only their reclaimable bytes, so 2 GB of junk plus 0 large plus 500 MB
    // reclaimable totals 2.5 GB.
    const std::int64_t total =
        junk->totalBytes() + large->totalBytes() + duplicates->reclaimableBytes();
    if (total < 1) {
        notify("Deep scan found nothing to clean.", NoticeKind::nothingToDo);
    } else {
        notify("Deep scan found " + Format::bytes(total) + ".", NoticeKind::success);
    }
}

// --- Large file and duplicate scans ----------------------------------------------------------

void AppState::runLargeScan() {
    // This guard covers only this scan's own flag, so a large scan can run beside a quick scan.
    if (isScanningLarge_) {
        return;
    }
    setFlag(&AppState::isScanningLarge_, true, &AppState::isScanningLargeChanged);
    // The file counter is reset and emitted before the task starts, so the screen never shows the
    // previous run's count.
    largeProgressFiles_ = 0;
    emit largeProgressFilesChanged();
    auto task = newTask();
    const auto id = task.id;
    const auto stop = task.stop.get_token();
    largeTask_ = std::move(task);
    inBackground(
        workers_,
        [this, id, stop, probe = options_.progressProbe, ignoreList = ignoreList(),
         root = largeRoot_, minSize = minSizeFor(largeMinMB_), days = options_.largeOlderThanDays,
         files = options_.largeFileLimit, results = options_.largeResultLimit] {
            // The captured result limit replaces the default 2,000 cap for this scan.
            return scannerFor(ignoreList, quickItemsPerRule, results)
                .scanLargeFiles(
                    root, minSize, days, ignoreList, files,
                    [&](std::int64_t n) {
                        if (probe) {
                            probe("large");
                        }
                        // The file count is applied only while this task owns largeTask_ and
                        // ownsLive passes.
                        onMain([id, n](AppState& self) {
                            if (ownsLive(self.largeTask_, id)) {
                                self.largeProgressFiles_ = n;
                                emit self.largeProgressFilesChanged();
                            }
                        });
                    },
                    stop);
        },
        [id](AppState& self, LargeFileScan result) { self.finishLargeScan(id, result); });
}

// If still owned, the counter is set to the scan's final scannedFiles, even for a cancelled scan.
void AppState::finishLargeScan(std::uint64_t task, const LargeFileScan& result) {
    if (owns(largeTask_, task)) {
        largeTask_.reset();
        setFlag(&AppState::isScanningLarge_, false, &AppState::isScanningLargeChanged);
        largeProgressFiles_ = result.scannedFiles;
        emit largeProgressFilesChanged();
    }
    // A cancelled scan only notifies, and the previous large file result stays in place.
    if (result.cancelled) {
        notify("Large file scan stopped.", NoticeKind::stopped);
        return;
    }
    setLargeScan(result);
    // The threshold as it reads now, not as the scan started with it.
    const std::string threshold = std::to_string(largeMinMB_);
    if (!result.items.empty()) {
        notify("Found " + Format::fileCount(static_cast<std::int64_t>(result.items.size())) +
                   " over " + threshold + " MB.",
               NoticeKind::success);
    } else {
        notify("No files over " + threshold + " MB were found.", NoticeKind::nothingToDo);
    }
}

// Like the large scan, this checks only its own flag.
void AppState::runDuplicateScan() {
    if (isScanningDuplicates_) {
        return;
    }
    setFlag(&AppState::isScanningDuplicates_, true, &AppState::isScanningDuplicatesChanged);
    duplicateProgressFiles_ = 0;
    emit duplicateProgressFilesChanged();
    auto task = newTask();
    const auto id = task.id;
    const auto stop = task.stop.get_token();
    duplicateTask_ = std::move(task);
    inBackground(
        workers_,
        [this, id, stop, probe = options_.progressProbe, ignoreList = ignoreList(),
         root = duplicateRoot_, minSize = minSizeFor(duplicateMinMB_),
         files = options_.duplicateFileLimit] {
            // No result limit is passed here, so duplicates keep the default 2,000 cap.
            return scannerFor(ignoreList, quickItemsPerRule)
                .scanDuplicates(
                    root, minSize, ignoreList, files,
                    [&](std::int64_t n) {
                        if (probe) {
                            probe("duplicates");
                        }
                        // The counter is applied only while this task owns duplicateTask_ and
                        // ownsLive passes.
                        onMain([id, n](AppState& self) {
                            if (ownsLive(self.duplicateTask_, id)) {
                                self.duplicateProgressFiles_ = n;
                                emit self.duplicateProgressFilesChanged();
                            }
                        });
                    },
                    stop);
        },
        [id](AppState& self, DuplicateScan result) { self.finishDuplicateScan(id, result); });
}

// The handle and flag are released only by their owner, and the counter takes the final
// scannedFiles.
void AppState::finishDuplicateScan(std::uint64_t task, const DuplicateScan& result) {
    if (owns(duplicateTask_, task)) {
        duplicateTask_.reset();
        setFlag(&AppState::isScanningDuplicates_, false, &AppState::isScanningDuplicatesChanged);
        duplicateProgressFiles_ = result.scannedFiles;
        emit duplicateProgressFilesChanged();
    }
    // A cancelled scan notifies and leaves the earlier duplicate result untouched.
    if (result.cancelled) {
        notify("Duplicate scan stopped.", NoticeKind::stopped);
        return;
    }
    setDuplicateScan(result);
    // The notice counts groups, not files, so three groups of two files read as 3 duplicate
    // groups.
    if (!result.groups.empty()) {
        notify("Found " +
                   Format::counted(static_cast<std::int64_t>(result.groups.size()),
                                   "duplicate group", "duplicate groups") +
                   ".",
               NoticeKind::success);
    } else {
        notify("No duplicates were found.", NoticeKind::nothingToDo);
    }
}

}  // namespace kelvane
