#include "LargeFiles.h"

#include "AppState.h"
#include "AppStateWork.h"
#include "ScanTasks.h"
#include "model/Format.h"
#include "support/Saturating.h"

namespace kelvane {

using namespace scantask;

namespace {

constexpr std::size_t tickedPreviewLength = 40;

}  // namespace

LargeFilesFeature::LargeFilesFeature(AppState& app)
    : Feature(app), itemModel_(this, {{"ticked", [this](const ScanItem& item) {
                                           return QVariant(ticked_.contains(item.path));
                                       }}}) {}

void LargeFilesFeature::setRoot(const std::string& root) {
    publish(root_, root, &LargeFilesFeature::rootChanged);
}

void LargeFilesFeature::setMinMB(int megabytes) {
    publish(minMB_, megabytes, &LargeFilesFeature::minMBChanged);
}

void LargeFilesFeature::chooseRoot(const QString& path) {
    setRoot(app::utf8(path));
    app_.updateSettings([&](AppSettings& settings) { settings.largeFileRoot = root_; });
    app_.persistSettings();
}

void LargeFilesFeature::chooseMinMB(int megabytes) {
    if (app_.preferences().refusedMinimumSize(megabytes)) {
        return;
    }
    setMinMB(megabytes);
    app_.updateSettings([&](AppSettings& settings) { settings.minLargeFileMB = megabytes; });
    app_.persistSettings();
}

// --- Ticks -----------------------------------------------------------------------------------

std::vector<ScanItem> LargeFilesFeature::tickedItems() const {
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
    qint64 total = 0;
    for (const auto& item : tickedItems()) {
        total = saturatingAdd(total, item.size);
    }
    return total;
}

QVariantList LargeFilesFeature::tickedPreview() const {
    auto items = tickedItems();
    if (items.size() > tickedPreviewLength) {
        items.resize(tickedPreviewLength);
    }
    return app::fieldsMaps(items);
}

void LargeFilesFeature::tick(const QString& path, bool on) {
    const auto file = app::utf8(path);
    const bool listed = result_ && std::any_of(result_->items.begin(), result_->items.end(),
                                               [&](const ScanItem& i) { return i.path == file; });
    if (!listed || ticked_.contains(file) == on) {
        return;
    }
    if (on) {
        ticked_.insert(file);
    } else {
        ticked_.erase(file);
    }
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
    itemModel_.assign(result_ ? result_->items : std::vector<ScanItem>{});
    emit resultChanged();
    emit tickedChanged();
}

void LargeFilesFeature::setProgressFiles(qint64 files) {
    publish(progressFiles_, files, &LargeFilesFeature::progressFilesChanged);
}

void LargeFilesFeature::scan() {
    if (isScanning_) {
        return;
    }
    publish(isScanning_, true, &LargeFilesFeature::isScanningChanged);
    setProgressFiles(0);
    const auto [id, stop] = app_.startTask(task_);
    const auto& options = app_.options_;
    app_.inBackground(
        app_.workers_, Operation::largeScan,
        [this, id, stop, probe = options.progressProbe, ignoreList = app_.ignoreList(),
         root = root_, minSize = minSizeFor(minMB_), days = options.largeOlderThanDays,
         files = options.largeFileLimit, results = options.largeResultLimit] {
            return scannerFor(ignoreList, quickItemsPerRule, results)
                .scanLargeFiles(
                    root, minSize, days, ignoreList, files,
                    [&](std::int64_t n) {
                        if (probe) {
                            probe("large");
                        }
                        app_.onMain([this, id, n] {
                            if (ownsLive(task_, id)) {
                                setProgressFiles(n);
                            }
                        });
                    },
                    stop);
        },
        [this, id](AppState&, LargeFileScan result) { finish(id, result); });
}

void LargeFilesFeature::stopTask() {
    if (task_) {
        task_->stop.request_stop();
    }
}

void LargeFilesFeature::stop() {
    stopTask();
    publish(isScanning_, false, &LargeFilesFeature::isScanningChanged);
}

void LargeFilesFeature::finish(std::uint64_t task, const LargeFileScan& result) {
    if (owns(task_, task)) {
        task_.reset();
        publish(isScanning_, false, &LargeFilesFeature::isScanningChanged);
        setProgressFiles(result.scannedFiles);
    }
    if (result.cancelled) {
        app_.conclude(Operation::largeScan, "Large file scan stopped.", NoticeKind::stopped);
        return;
    }
    setResult(result);
    // The threshold as it reads now, not as the scan started with it.
    const std::string threshold = std::to_string(minMB_);
    if (!result.items.empty()) {
        app_.conclude(Operation::largeScan,
                      "Found " + Format::fileCount(static_cast<std::int64_t>(result.items.size())) +
                          " over " + threshold + " MB.",
                      NoticeKind::success);
    } else {
        app_.conclude(Operation::largeScan, "No files over " + threshold + " MB were found.",
                      NoticeKind::nothingToDo);
    }
}

}  // namespace kelvane
