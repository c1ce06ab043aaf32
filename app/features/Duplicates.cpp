#include "Duplicates.h"

#include "AppState.h"
#include "FolderScanWork.h"
#include "model/Format.h"

namespace kelvane {

using namespace scantask;

DuplicatesFeature::DuplicatesFeature(AppState& app)
    : FolderScanFeature(app, Operation::duplicateScan, "duplicates",
                        {&AppSettings::duplicateRoot, &AppSettings::minDuplicateMB}),
      groupModel_(
          this,
          {{"keeperPath",
            [this](const DuplicateGroup& g) { return QVariant(app::text(choices_.keeperOf(g))); }},
           {"files", [this](const DuplicateGroup& g) { return QVariant(filesOf(g)); }}}),
      shownGroups_(&groupModel_, 40, this) {}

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

// --- Choices ---------------------------------------------------------------------------------

int DuplicatesFeature::tickedCount() const {
    return static_cast<int>(choices_.tickedItems(groups()).size());
}

qint64 DuplicatesFeature::tickedBytes() const {
    return choices_.tickedBytes(groups());
}

QVariantList DuplicatesFeature::tickedPreview() const {
    return app::fieldsMaps(choices_.tickedItems(groups()), app::sheetPreviewLength);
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

void DuplicatesFeature::scan() {
    start<DuplicateScan>(
        [files = app_.options_.duplicateFileLimit](const Request& r) {
            return scannerFor(r.ignoreList, quickItemsPerRule)
                .scanDuplicates(r.root, r.minSize, r.ignoreList, files, r.progress, r.stop);
        },
        [this](const DuplicateScan& result) { finish(result); });
}

void DuplicatesFeature::finish(const DuplicateScan& result) {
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
