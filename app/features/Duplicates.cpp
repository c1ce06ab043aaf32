#include "Duplicates.h"

#include "AppState.h"
#include "AppStateWork.h"
#include "ScanTasks.h"
#include "model/Format.h"

namespace kelvane {

using namespace scantask;

namespace {

constexpr std::size_t tickedPreviewLength = 40;

}  // namespace

DuplicatesFeature::DuplicatesFeature(AppState& app)
    : Feature(app),
      groupModel_(
          this,
          {{"keeperPath",
            [this](const DuplicateGroup& g) { return QVariant(app::text(choices_.keeperOf(g))); }},
           {"files", [this](const DuplicateGroup& g) { return QVariant(filesOf(g)); }}}) {}

const std::vector<DuplicateGroup>& DuplicatesFeature::groups() const {
    static const std::vector<DuplicateGroup> none;
    return result_ ? result_->groups : none;
}

QVariantList DuplicatesFeature::filesOf(const DuplicateGroup& group) const {
    auto files = app::fieldsMaps(group.files);
    const auto kept = choices_.keeperOf(group);
    for (qsizetype i = 0; i < files.size(); ++i) {
        auto file = files[i].toMap();
        const auto& path = group.files[static_cast<std::size_t>(i)].path;
        file.insert("isKeeper", path == kept);
        file.insert("ticked", choices_.ticked.contains(path));
        files[i] = file;
    }
    return files;
}

void DuplicatesFeature::setRoot(const std::string& root) {
    publish(root_, root, &DuplicatesFeature::rootChanged);
}

void DuplicatesFeature::setMinMB(int megabytes) {
    publish(minMB_, megabytes, &DuplicatesFeature::minMBChanged);
}

void DuplicatesFeature::chooseRoot(const QString& path) {
    setRoot(app::utf8(path));
    app_.updateSettings([&](AppSettings& settings) { settings.duplicateRoot = root_; });
    app_.persistSettings();
}

void DuplicatesFeature::chooseMinMB(int megabytes) {
    if (app_.preferences().refusedMinimumSize(megabytes)) {
        return;
    }
    setMinMB(megabytes);
    app_.updateSettings([&](AppSettings& settings) { settings.minDuplicateMB = megabytes; });
    app_.persistSettings();
}

// --- Choices ---------------------------------------------------------------------------------

int DuplicatesFeature::tickedCount() const {
    return static_cast<int>(choices_.tickedItems(groups()).size());
}

qint64 DuplicatesFeature::tickedBytes() const {
    return choices_.tickedBytes(groups());
}

QVariantList DuplicatesFeature::tickedPreview() const {
    auto items = choices_.tickedItems(groups());
    if (items.size() > tickedPreviewLength) {
        items.resize(tickedPreviewLength);
    }
    return app::fieldsMaps(items);
}

void DuplicatesFeature::choicesMade() {
    groupModel_.refreshAll();
    emit choicesChanged();
}

void DuplicatesFeature::keep(const QString& groupID, const QString& path) {
    if (choices_.keep(groups(), app::utf8(groupID), app::utf8(path))) {
        choicesMade();
    }
}

void DuplicatesFeature::tick(const QString& path, bool on) {
    if (choices_.tick(groups(), app::utf8(path), on)) {
        choicesMade();
    }
}

void DuplicatesFeature::tickAllExtraCopies() {
    choices_.tickAllExtraCopies(groups());
    choicesMade();
}

void DuplicatesFeature::clearTicks() {
    choices_.ticked.clear();
    choicesMade();
}

void DuplicatesFeature::cleanTicked() {
    app_.clean(choices_.tickedItems(groups()), "Duplicates");
}

// --- Scan ------------------------------------------------------------------------------------

void DuplicatesFeature::setResult(std::optional<DuplicateScan> result) {
    result_ = std::move(result);
    groupModel_.assign(groups());
    // Choices that still name a copy of the new result stay; the rest go.
    choices_.prune(groups());
    groupModel_.refreshAll();
    emit resultChanged();
    emit choicesChanged();
}

void DuplicatesFeature::setProgressFiles(qint64 files) {
    publish(progressFiles_, files, &DuplicatesFeature::progressFilesChanged);
}

void DuplicatesFeature::scan() {
    if (isScanning_) {
        return;
    }
    publish(isScanning_, true, &DuplicatesFeature::isScanningChanged);
    setProgressFiles(0);
    const auto [id, stop] = app_.startTask(task_);
    app_.inBackground(
        app_.workers_, Operation::duplicateScan,
        [this, id, stop, probe = app_.options_.progressProbe, ignoreList = app_.ignoreList(),
         root = root_, minSize = minSizeFor(minMB_), files = app_.options_.duplicateFileLimit] {
            return scannerFor(ignoreList, quickItemsPerRule)
                .scanDuplicates(
                    root, minSize, ignoreList, files,
                    [&](std::int64_t n) {
                        if (probe) {
                            probe("duplicates");
                        }
                        app_.onMain([this, id, n] {
                            if (ownsLive(task_, id)) {
                                setProgressFiles(n);
                            }
                        });
                    },
                    stop);
        },
        [this, id](AppState&, DuplicateScan result) { finish(id, result); });
}

void DuplicatesFeature::stopTask() {
    if (task_) {
        task_->stop.request_stop();
    }
}

void DuplicatesFeature::stop() {
    stopTask();
    publish(isScanning_, false, &DuplicatesFeature::isScanningChanged);
}

void DuplicatesFeature::finish(std::uint64_t task, const DuplicateScan& result) {
    if (owns(task_, task)) {
        task_.reset();
        publish(isScanning_, false, &DuplicatesFeature::isScanningChanged);
        setProgressFiles(result.scannedFiles);
    }
    if (result.cancelled) {
        app_.conclude(Operation::duplicateScan, "Duplicate scan stopped.", NoticeKind::stopped);
        return;
    }
    setResult(result);
    if (!result.groups.empty()) {
        app_.conclude(Operation::duplicateScan,
                      "Found " +
                          Format::counted(static_cast<std::int64_t>(result.groups.size()),
                                          "duplicate group", "duplicate groups") +
                          ".",
                      NoticeKind::success);
    } else {
        app_.conclude(Operation::duplicateScan, "No duplicates were found.",
                      NoticeKind::nothingToDo);
    }
}

}  // namespace kelvane
