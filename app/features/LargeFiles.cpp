/*
 * Runs the large file scan through the shared folder scan base, keeps its result and tracks the
 * files the user ticked as a set of paths. Ticks are only added for paths in the current result,
 * and setResult drops ticks that no longer name a listed file, so the count, bytes and preview all
 * follow from tickedItems, which filters the result by that set. Each tick change refreshes the
 * affected rows of the item model, whose ticked role reads the set, then emits tickedChanged. A
 * scan is started with start and reported through finish, which either concludes as stopped or
 * stores the result and reports what was found.
 */
#include "LargeFiles.h"

#include "AppState.h"
#include "FolderScanWork.h"
#include "model/Format.h"
#include "support/Saturating.h"

namespace kelvane {

using namespace scantask;

// The base gets the operation, the key "large" and the two settings fields it reads (root folder
// and minimum size); the item model gets one extra role, "ticked", answered from ticked_ by the
// row's path.
LargeFilesFeature::LargeFilesFeature(AppState& app)
    : FolderScanFeature(app, Operation::largeScan, "large",
                        {&AppSettings::largeFileRoot, &AppSettings::minLargeFileMB}),
      itemModel_(this, {{"ticked", [this](const ScanItem& item) {
                             return QVariant(ticked_.contains(item.path));
                         }}}) {}

// --- Ticks -----------------------------------------------------------------------------------

std::vector<ScanItem> LargeFilesFeature::tickedItems() const {
    // Walks the result in its own order, so ticked items come out in result order, not in the
    // set's sorted path order; with no result the vector is empty.
    std::vector<ScanItem> items;
    if (result_) {
        for (const auto& item : result_->items) {
            if (ticked_.contains(item.path)) {
                items.push_back(item);
            }
        }
    }
    return items;
}

qint64 LargeFilesFeature::tickedBytes() const {
    return freedByAll(tickedItems()).bytes;
}

QVariantList LargeFilesFeature::tickedPreview() const {
    // At most app::sheetPreviewLength entries.
    return app::fieldsMaps(tickedItems(), app::sheetPreviewLength);
}

void LargeFilesFeature::tick(const QString& path, bool on) {
    const auto file = app::utf8(path);
    // A linear search of the result; with no result `listed` is false.
    const bool listed = result_ && std::any_of(result_->items.begin(), result_->items.end(),
                                               [&](const ScanItem& i) { return i.path == file; });
    // A path that is not listed is ignored, which keeps the rule that ticks name only listed
    // files; a tick already in the asked state also returns, so no signal is sent for no change.
    if (!listed || ticked_.contains(file) == on) {
        return;
    }
    if (on) {
        ticked_.insert(file);
    } else {
        ticked_.erase(file);
    }
    // Only this row's ticked role changed, so only this row is refreshed.
    itemModel_.refreshRow(file);
    emit tickedChanged();
}

void LargeFilesFeature::tickAll() {
    if (!result_) {
        return;
    }
    for (const auto& item : result_->items) {
        ticked_.insert(item.path);
    }
    itemModel_.refreshAll();
    emit tickedChanged();
}

void LargeFilesFeature::clearTicks() {
    // Emits even when nothing was ticked.
    ticked_.clear();
    itemModel_.refreshAll();
    emit tickedChanged();
}

void LargeFilesFeature::cleanTicked() {
    app_.clean(tickedItems(), "Large files");
}

// --- Scan ------------------------------------------------------------------------------------

void LargeFilesFeature::setResult(std::optional<LargeFileScan> result) {
    result_ = std::move(result);
    // Ticks that still name a listed file stay; the rest go.
    std::set<std::string> kept;
    if (result_) {
        for (const auto& item : result_->items) {
            if (ticked_.contains(item.path)) {
                kept.insert(item.path);
            }
        }
    }
    ticked_ = std::move(kept);
    // With no result the model is emptied.
    itemModel_.assign(result_ ? result_->items : std::vector<ScanItem>{});
    emit resultChanged();
    // Sent on every new result, since ticks may have been dropped above.
    emit tickedChanged();
}

void LargeFilesFeature::scan() {
    const auto& options = app_.options_;
    // The three limits are captured by value when scan is called, so later option changes do not
    // reach a running scan; root, minimum size, ignore list, progress and stop come from the
    // Request r.
    start<LargeFileScan>(
        [days = options.largeOlderThanDays, files = options.largeFileLimit,
         results = options.largeResultLimit](const Request& r) {
            return scannerFor(r.ignoreList, quickItemsPerRule, results)
                .scanLargeFiles(r.root, r.minSize, days, r.ignoreList, files, r.progress, r.stop);
        },
        [this](const LargeFileScan& result) { finish(result); });
}

void LargeFilesFeature::finish(const LargeFileScan& result) {
    // A stopped scan leaves the previous result and its ticks as they were.
    if (result.cancelled) {
        app_.conclude(Operation::largeScan, "Large file scan stopped.", NoticeKind::stopped);
        return;
    }
    setResult(result);
    // The threshold as it reads now, not as the scan started with it.
    const std::string threshold = Format::threshold(minMB());
    if (!result.items.empty()) {
        app_.conclude(Operation::largeScan,
                      "Found " + Format::fileCount(static_cast<std::int64_t>(result.items.size())) +
                          " over " + threshold + ".",
                      NoticeKind::success);
    } else {
        app_.conclude(Operation::largeScan, "No files over " + threshold + " were found.",
                      NoticeKind::nothingToDo);
    }
}

}  // namespace kelvane
