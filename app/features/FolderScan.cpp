/*
 * Keeps the folder and minimum size the next scan uses, its busy flag and its file count, and ties
 * them to the settings and the running task. The choose methods set the value and also write it
 * into the settings through the member pointers given at construction, while the set methods
 * change only this run. A scan ends in settle, which ignores any task that is no longer the
 * current one.
 */
#include "FolderScan.h"

#include "AppState.h"

namespace kelvane {

FolderScanFeature::FolderScanFeature(AppState& app, Operation operation, std::string probeKind,
                                     Settings settings)
    : Feature(app), operation_(operation), probeKind_(std::move(probeKind)), settings_(settings) {}

void FolderScanFeature::setRoot(const std::string& root) {
    publish(root_, root, &FolderScanFeature::rootChanged);
}

void FolderScanFeature::setMinMB(int megabytes) {
    publish(minMB_, megabytes, &FolderScanFeature::minMBChanged);
}

void FolderScanFeature::chooseRoot(const QString& path) {
    setRoot(app::utf8(path));
    app_.updateSettings([&](AppSettings& settings) { settings.*settings_.root = root_; });
    app_.persistSettings();
}

void FolderScanFeature::chooseMinMB(int megabytes) {
    // A refused size returns before anything changes, whether here or in the settings.
    if (app_.preferences().refusedMinimumSize(megabytes)) {
        return;
    }
    setMinMB(megabytes);
    app_.updateSettings([&](AppSettings& settings) { settings.*settings_.minMB = megabytes; });
    app_.persistSettings();
}

void FolderScanFeature::setProgressFiles(qint64 files) {
    publish(progressFiles_, files, &FolderScanFeature::progressFilesChanged);
}

void FolderScanFeature::stopTask() {
    if (task_) {
        task_->stop.request_stop();
    }
}

// Clears the busy flag at once, without waiting for the worker; task_ stays until settle runs with
// its id.
void FolderScanFeature::stop() {
    stopTask();
    publish(isScanning_, false, &FolderScanFeature::isScanningChanged);
}

void FolderScanFeature::settle(std::uint64_t task, qint64 scanned) {
    if (task_ && task_->id == task) {
        task_.reset();
        publish(isScanning_, false, &FolderScanFeature::isScanningChanged);
        setProgressFiles(scanned);
    }
}

}  // namespace kelvane
