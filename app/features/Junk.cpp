/*
 * Runs the quick junk scan and the deep scan, keeps the junk result, and shapes it into rule,
 * group and item models, chart segments and previews. The quick and deep scans each have their own
 * task slot. isScanning is worked out from both by settleScanningFlag, while isDeepScanning
 * belongs to the deep scan alone. The deep scan runs junk, large files and duplicates in turn on
 * one worker, then gives the large file and duplicate results to those features. Rule switches go
 * into the settings, and rebuildGroups recomputes the groups from the rules, the enabled set and
 * the result.
 */
#include "Junk.h"

#include <algorithm>

#include "AppState.h"
#include "AppStateWork.h"
#include "DeepScanProgress.h"
#include "ScanTasks.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "model/Format.h"
#include "model/RuleCatalogue.h"

namespace kelvane {

using namespace scantask;

namespace {

// The items a junk group shows before the user asks for the whole result.
constexpr std::size_t groupPreview = 80;

}  // namespace

// The rule model's enabled role reads the settings each time it is asked; the item model always
// reports ticked as false.
JunkFeature::JunkFeature(AppState& app)
    : Feature(app),
      ruleModel_(this, {{"enabled",
                         [this](const CleanRule& r) {
                             return QVariant(app_.settings_.enabledRuleIDs.contains(r.id));
                         }}}),
      groupModel_(this),
      itemModel_(this, {{"ticked", [](const ScanItem&) { return QVariant(false); }}}) {}

void JunkFeature::setScanMode(ScanMode mode) {
    publish(scanMode_, mode, &JunkFeature::scanModeChanged);
}

QString JunkFeature::scanModeText() const {
    return app::text(std::string(rawValue(scanMode_)));
}

void JunkFeature::setScanModeText(const QString& raw) {
    // Text that names no mode is ignored, and the mode stays as it was.
    if (const auto mode = fromRawValue<ScanMode>(app::utf8(raw))) {
        setScanMode(*mode);
    }
}

// Returns the first entry whose rule id matches, or nothing when there is no result or no matching
// entry.
std::optional<RuleScanResult> JunkFeature::resultOf(const CleanRule& rule) const {
    if (!result_) {
        return std::nullopt;
    }
    for (const auto& entry : result_->results) {
        if (entry.rule.id == rule.id) {
            return entry;
        }
    }
    return std::nullopt;
}

int JunkFeature::activeRuleCount() const {
    return static_cast<int>(app_.activeRules().size());
}

int JunkFeature::ruleCount() const {
    return static_cast<int>(app_.rules().size());
}

// Takes at most sheetPreviewLength items in result order. The break leaves only the inner loop, so
// later rules are still visited but add nothing once the preview is full.
QVariantList JunkFeature::cleanPreview() const {
    std::vector<ScanItem> first;
    if (result_) {
        for (const auto& rule : result_->results) {
            for (const auto& item : rule.items) {
                if (first.size() == app::sheetPreviewLength) {
                    break;
                }
                first.push_back(item);
            }
        }
    }
    return app::fieldsMaps(first);
}

// Groups with no bytes are left out of the chart.
QVariantList JunkFeature::chartSegments() const {
    QVariantList segments;
    for (const auto& group : groupModel_.rows()) {
        if (group.bytes > 0) {
            segments.append(QVariantMap{{"id", app::text(group.id())},
                                        {"label", app::text(std::string(title(group.group)))},
                                        {"bytes", QVariant::fromValue<qint64>(group.bytes)},
                                        {"slot", app::text(std::string(chartSlot(group.group)))}});
        }
    }
    return segments;
}

// Counts rule lines with at least one item, across all groups.
int JunkFeature::rulesWithFindings() const {
    int count = 0;
    for (const auto& group : groupModel_.rows()) {
        count +=
            static_cast<int>(std::count_if(group.rules.begin(), group.rules.end(),
                                           [](const JunkRuleLine& l) { return l.itemCount > 0; }));
    }
    return count;
}

// --- Rules -----------------------------------------------------------------------------------

void JunkFeature::setRule(const CleanRule& rule, bool enabled) {
    app_.updateSettings([&](AppSettings& settings) {
        if (enabled) {
            settings.enabledRuleIDs.insert(rule.id);
        } else {
            settings.enabledRuleIDs.erase(rule.id);
        }
    });
    app_.persistSettings();
}

void JunkFeature::setRuleEnabled(const QString& ruleID, bool enabled) {
    // An unknown rule id is ignored.
    if (const auto rule = RuleCatalogue::rule(app::utf8(ruleID), app_.rules())) {
        setRule(*rule, enabled);
    }
}

void JunkFeature::resetRules() {
    app_.updateSettings([&](AppSettings& settings) {
        // Clears the set and adds back only the rules marked defaultEnabled.
        settings.enabledRuleIDs.clear();
        for (const auto& rule : app_.rules()) {
            if (rule.defaultEnabled) {
                settings.enabledRuleIDs.insert(rule.id);
            }
        }
    });
    app_.persistSettings();
    app_.conclude(Operation::settings, "Rule selection reset to the safe defaults.",
                  NoticeKind::success);
}

void JunkFeature::rebuildGroups() {
    // The rule model refreshes first so its enabled roles match the settings. Each group then
    // shows at most groupPreview items.
    ruleModel_.refreshAll();
    groupModel_.assign(
        junkGroups(app_.rules(), app_.settings().enabledRuleIDs, result_, groupPreview,
                   // Nothing on Linux grants wider access: a rule says so only when its folder is
                   // one this user cannot read.
                   [](const CleanRule& rule) {
                       return FileTools::isUnreadableFolder(AppPaths::expand(rule.path));
                   }));
    emit rulesChanged();
}

// --- Results ---------------------------------------------------------------------------------

void JunkFeature::setResult(std::optional<JunkScanResult> result) {
    result_ = std::move(result);
    // The item model gets every item of the result, or nothing when there is none.
    itemModel_.assign(result_ ? result_->allItems() : std::vector<ScanItem>{});
    rebuildGroups();
    emit resultChanged();
}

void JunkFeature::setProgress(std::optional<ScanProgress> value) {
    progress_ = std::move(value);
    emit progressChanged();
}

void JunkFeature::setDeep(std::string stage, double fraction) {
    // Signals only when the stage or the fraction changed.
    if (deepStage_ != stage || deepProgress_ != fraction) {
        deepStage_ = std::move(stage);
        deepProgress_ = fraction;
        emit deepChanged();
    }
}

void JunkFeature::settleScanningFlag() {
    // True while either slot holds a live task, so ending one scan does not clear the flag the
    // other still needs.
    const bool running = (scanTask_ && scanTask_->isLive()) || (deepTask_ && deepTask_->isLive());
    publish(isScanning_, running, &JunkFeature::isScanningChanged);
}

void JunkFeature::markScanned() {
    // The date goes both to the published property and to the settings, which are saved at once.
    lastScanDate_ = app_.options_.clock();
    emit lastScanDateChanged();
    app_.settings_.lastScanDate = lastScanDate_;
    app_.persistSettings();
    app_.refreshVolume();
}

// --- Quick scan ------------------------------------------------------------------------------

void JunkFeature::scan(bool openWhenDone) {
    if (isScanning_) {
        return;
    }
    setScanMode(ScanMode::quick);
    publish(isScanning_, true, &JunkFeature::isScanningChanged);
    // At least 1 even with no active rules.
    const std::int64_t shownTotal =
        std::max<std::int64_t>(static_cast<std::int64_t>(app_.activeRules().size()), 1);
    setProgress(ScanProgress{"Preparing", 0, shownTotal, 0});

    const auto [id, stop] = app_.startTask(scanTask_);
    app_.inBackground(
        app_.workers_, Operation::quickScan,
        [this, id, stop, shownTotal, probe = app_.options_.progressProbe, rules = app_.rules(),
         enabled = app_.settings().enabledRuleIDs, ignoreList = app_.ignoreList()] {
            const auto report = [&](const ScanProgress& p) {
                if (probe) {
                    probe("quick");
                }
                ScanProgress shown = p;
                // A report with no rule total is shown as 0 of shownTotal instead.
                if (p.totalRules == 0) {
                    shown.completedRules = 0;
                    shown.totalRules = shownTotal;
                }
                app_.onMain([this, id, shown] {
                    if (ownsLive(scanTask_, id)) {
                        setProgress(shown);
                    }
                });
            };
            return scannerFor(ignoreList, quickItemsPerRule)
                .scanJunk(rules, enabled, ignoreList, report, stop);
        },
        [this, id, openWhenDone](AppState&, JunkScanResult result) {
            finishQuick(id, result, openWhenDone);
        });
}

void JunkFeature::finishQuick(std::uint64_t task, const JunkScanResult& result, bool openWhenDone) {
    // Only the scan that still owns the slot clears it and the progress. The flag is worked out
    // again either way, because a deep scan may still be running.
    if (owns(scanTask_, task)) {
        scanTask_.reset();
        setProgress(std::nullopt);
    }
    settleScanningFlag();
    // A stopped scan keeps the previous result.
    if (result.cancelled) {
        app_.conclude(Operation::quickScan, "Scan stopped.", NoticeKind::stopped);
        return;
    }
    setResult(result);
    markScanned();
    if (openWhenDone && !result.results.empty()) {
        app_.setSection(AppSection::junk);
    }
    if (result.totalBytes() != 0) {
        app_.conclude(Operation::quickScan,
                      "Found " + Format::bytes(result.totalBytes()) + " in " +
                          Format::fileCount(result.itemCount()) + ".",
                      NoticeKind::success);
    } else {
        app_.conclude(Operation::quickScan, "Nothing to clean was found.", NoticeKind::nothingToDo);
    }
}

void JunkFeature::stopTasks() {
    for (auto* task : {&scanTask_, &deepTask_}) {
        if (*task) {
            (*task)->stop.request_stop();
        }
    }
}

// Drops the flags and the progress at once, without waiting. The tasks stay in their slots until
// their own finish or stop clears them.
void JunkFeature::stop() {
    stopTasks();
    publish(isScanning_, false, &JunkFeature::isScanningChanged);
    publish(isDeepScanning_, false, &JunkFeature::isDeepScanningChanged);
    setProgress(std::nullopt);
    setDeep("", 0);
}

// --- Cleans ----------------------------------------------------------------------------------

void JunkFeature::clean(const std::vector<ScanItem>& items) {
    std::vector<ScanItem> kept;
    // Keeps only items whose rule is enabled now; for example, items of a rule switched off after
    // the scan are dropped. If none are left, an error notice is shown instead of a clean.
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [&](const ScanItem& item) {
        return app_.settings().enabledRuleIDs.contains(item.ruleID);
    });
    if (kept.empty()) {
        app_.conclude(Operation::clean, "Those rules are off now. Run a new scan.",
                      NoticeKind::error);
        return;
    }
    app_.clean(kept, "Junk clean");
}

void JunkFeature::cleanAll() {
    clean(result_ ? result_->allItems() : std::vector<ScanItem>{});
}

// --- Deep scan -------------------------------------------------------------------------------

void JunkFeature::deepScan() {
    // Refused while any of the three scans runs, because a deep scan replaces all three results.
    if (isScanning_ || app_.largeFiles().isScanning() || app_.duplicates().isScanning()) {
        return;
    }
    setScanMode(ScanMode::deep);
    publish(isScanning_, true, &JunkFeature::isScanningChanged);
    publish(isDeepScanning_, true, &JunkFeature::isDeepScanningChanged);
    setDeep("Preparing deep scan", 0);
    setProgress(std::nullopt);

    // Works on a copy with minAgeDays at zero, so the deep scan ignores age limits and the stored
    // rules stay unchanged.
    auto rules = app_.rules();
    for (auto& rule : rules) {
        rule.minAgeDays = 0;
    }
    const auto [id, stop] = app_.startTask(deepTask_);
    // Started directly on the pool, not through inBackground, so every outcome is posted to the
    // main thread by hand: stopDeep or finishDeep.
    app_.workers_.start([this, id, stop, rules = std::move(rules),
                         probe = app_.options_.progressProbe,
                         enabled = app_.settings().enabledRuleIDs, ignoreList = app_.ignoreList(),
                         home = AppPaths::home()] {
        const auto report = [&](std::string_view kind, std::string stage, double fraction) {
            if (probe) {
                probe(kind);
            }
            app_.onMain([this, id, stage = std::move(stage), fraction] {
                if (ownsLive(deepTask_, id)) {
                    setDeep(stage, fraction);
                }
            });
        };
        // Checked between stages. On a stop it posts stopDeep and tells the worker to skip the
        // remaining stages.
        const auto stopped = [&] {
            if (!stop.stop_requested()) {
                return false;
            }
            app_.onMain([this, id] { stopDeep(id); });
            return true;
        };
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
        // There is no stop check after this last stage; finishDeep catches a cancel through the
        // cancelled flags.
        auto duplicates = scanner.scanDuplicates(
            home, deepDuplicateMinSize, ignoreList, duplicateScanFileLimit,
            [&](std::int64_t n) {
                report("deep-duplicates", deepScan::checkedText("Duplicates", n),
                       deepScan::duplicateFraction(n));
            },
            stop);
        app_.onMain(
            [this, id, junk = std::move(junk), large = std::move(large),
             duplicates = std::move(duplicates)] { finishDeep(id, junk, large, duplicates); });
    });
}

void JunkFeature::stopDeep(std::uint64_t task) {
    if (owns(deepTask_, task)) {
        deepTask_.reset();
        publish(isDeepScanning_, false, &JunkFeature::isDeepScanningChanged);
        setDeep("", 0);
    }
    settleScanningFlag();
    app_.conclude(Operation::deepScan, "Deep scan stopped.", NoticeKind::stopped);
}

void JunkFeature::finishDeep(std::uint64_t task, const std::optional<JunkScanResult>& junk,
                             const std::optional<LargeFileScan>& large,
                             const std::optional<DuplicateScan>& duplicates) {
    // A missing or cancelled part stops the whole deep scan, and none of its results are kept.
    if (!junk || !large || !duplicates || junk->cancelled || large->cancelled ||
        duplicates->cancelled) {
        stopDeep(task);
        return;
    }
    if (owns(deepTask_, task)) {
        deepTask_.reset();
        publish(isDeepScanning_, false, &JunkFeature::isDeepScanningChanged);
        setDeep("", 0);
    }
    settleScanningFlag();
    // All three results are replaced together.
    setResult(*junk);
    app_.largeFiles_.setResult(*large);
    app_.duplicates_.setResult(*duplicates);
    markScanned();
    app_.setSection(AppSection::overview);
    // The junk and large file totals plus the duplicates' reclaimable bytes; anything below 1 byte
    // counts as nothing found.
    const std::int64_t total =
        junk->totalBytes() + large->totalBytes() + duplicates->reclaimableBytes();
    if (total < 1) {
        app_.conclude(Operation::deepScan, "Deep scan found nothing to clean.",
                      NoticeKind::nothingToDo);
    } else {
        app_.conclude(Operation::deepScan, "Deep scan found " + Format::bytes(total) + ".",
                      NoticeKind::success);
    }
}

}  // namespace kelvane
