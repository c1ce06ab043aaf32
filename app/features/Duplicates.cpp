/*
 * Holds the duplicate scan result and the user's choices of keeper and ticks, and turns them into
 * list models, ticked totals, cleans and storage sharing. A scan runs through
 * FolderScanFeature::start and ends in finish. finish hands the result to setResult, which also
 * prunes the choices and rebuilds the models, so every path that replaces the result goes through
 * it. Choice changes call choicesMade to refresh the rows and send the signal. shareTicked pairs
 * each group's keeper with its ticked copies and shares them on the index writer's worker. Its
 * completion zeroes the reclaimable bytes of the groups it touched, drops shared paths from the
 * ticks and adds a history entry.
 */
#include "Duplicates.h"

#include "AppState.h"
#include "AppStateWork.h"
#include "FolderScanWork.h"
#include "files/StorageShare.h"
#include "model/Format.h"
#include "platform/Uuid.h"
#include "support/Parallel.h"
#include "support/Saturating.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace kelvane {

using namespace scantask;

// Both groupModel_ roles are computed from choices_ each time they are read, so a refresh is
// enough to show new choices. shownGroups_ is built over groupModel_.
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
    // A static empty vector lets callers get a reference when there is no result, without
    // returning a temporary.
    static const std::vector<DuplicateGroup> none;
    return result_ ? result_->groups : none;
}

// Adds isKeeper and ticked to each generic field map. Matching list index i with group.files[i]
// depends on fieldsMaps keeping the order of the files.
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
    // Like tickedBytes and tickedPreview, this walks the groups again on every read, and nothing
    // is cached.
    return static_cast<int>(choices_.tickedItems(groups()).size());
}

qint64 DuplicatesFeature::tickedBytes() const {
    return choices_.tickedBytes(groups());
}

QVariantList DuplicatesFeature::tickedPreview() const {
    return app::fieldsMaps(choices_.tickedItems(groups()), app::sheetPreviewLength);
}

// Refreshes every row so the keeper and ticked roles are read again, then signals the three ticked
// properties that share choicesChanged.
void DuplicatesFeature::choicesMade() {
    groupModel_.refreshAll();
    emit choicesChanged();
}

// Refreshes only when DuplicateChoices reports a change, so a keep that changes nothing costs no
// full model refresh.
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

// Always refreshes, because this call reports no change flag.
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

// --- Sharing storage ---------------------------------------------------------------------------

namespace {

// One group's share: the copy whose storage the others take, and the ticked copies that will take
// it.
struct ShareJob {
    ScanItem keeper;
    std::vector<ScanItem> copies;
};

}  // namespace

void DuplicatesFeature::setSharing(bool sharing) {
    if (isSharing_ != sharing) {
        isSharing_ = sharing;
        emit isSharingChanged();
    }
}

void DuplicatesFeature::shareTicked() {
    // Refused while a share or a clean runs, so a second share never starts over the first.
    if (isSharing_ || app_.isCleaning_) {
        return;
    }
    std::vector<ShareJob> jobs;
    std::int64_t copyCount = 0;
    for (const auto& group : groups()) {
        const auto keeper = choices_.keeperOf(group);
        ShareJob job;
        for (const auto& file : group.files) {
            if (file.path == keeper) {
                job.keeper = file;
            } else if (choices_.ticked.contains(file.path)) {
                job.copies.push_back(file);
            }
        }
        // A group joins only if it has a ticked copy and its keeper path matched one of its files.
        // For example, files A (keeper), B (ticked) and C (unticked) give the job {A, [B]}.
        if (!job.copies.empty() && !job.keeper.path.empty()) {
            copyCount += std::ssize(job.copies);
            jobs.push_back(std::move(job));
        }
    }
    if (jobs.empty()) {
        return;
    }
    // The flag goes up before the work is queued, so a call made in the meantime returns at the
    // first check.
    setSharing(true);
    auto work = app_.beginWork(Operation::shareStorage);
    // On the quarantine's own worker, so that no clean moves a copy while it is shared.
    app_.inBackground(
        app_.indexWriter_, Operation::shareStorage,
        [jobs = std::move(jobs), work, copyCount]() {
            // Groups are independent: several at once keep the disk and the kernel's
            // comparison busy.
            std::vector<StorageShare::Outcome> outcomes(jobs.size());
            // Shared by all groups running at once. Each group's callback adds only the growth
            // since its own last report, because the first argument is treated as that group's
            // running total. Reports of 10 and then 25 bytes add 10 and then 15.
            std::atomic<std::int64_t> copiesDone{0};
            std::atomic<std::int64_t> bytesDone{0};
            // reported belongs to one group's call, so the differences of different groups never
            // mix.
            parallelFor(jobs.size(), [&](std::size_t i) {
                const auto& job = jobs[i];
                std::int64_t reported = 0;
                outcomes[i] = StorageShare::share(
                    job.keeper, job.copies, work.stop, [&](std::int64_t bytes, std::int64_t) {
                        bytesDone += bytes - reported;
                        reported = bytes;
                        work.progress({copiesDone.load(), copyCount, bytesDone.load()});
                    });
                // Copies count as done only when their whole group ends, so the copy figure moves
                // in group steps while the byte figure moves on every report.
                copiesDone += std::ssize(job.copies);
            });
            ShareReport done;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                auto& outcome = outcomes[i];
                // A copy counts as shared unless its path is among that group's stayed entries,
                // which carry the path and the reason.
                done.freed = saturatingAdd(done.freed, outcome.freed);
                std::set<std::string> stayed;
                for (auto& entry : outcome.stayed) {
                    stayed.insert(entry.first);
                    done.stayed.push_back(std::move(entry));
                }
                for (const auto& copy : jobs[i].copies) {
                    if (!stayed.contains(copy.path)) {
                        done.shared.insert(copy.path);
                    }
                }
                // A cancel in any group marks the whole report as cancelled.
                done.cancelled |= outcome.cancelled;
            }
            // A last report at the full count, whatever order the parallel groups left the
            // progress in.
            work.progress({copyCount, copyCount, bytesDone.load()});
            return done;
        },
        [this, id = work.id](AppState& self, ShareReport done) {
            self.endWork(id);
            setSharing(false);
            lastShare_ = done;
            // The result is rebuilt only when something was shared and a result still exists. It
            // is changed on a copy and then passed through setResult, so the models and choices
            // follow it.
            if (!done.shared.empty() && result_) {
                // A shared copy now holds nothing of its own: the group frees nothing more.
                auto updated = *result_;
                std::int64_t groupsTouched = 0;
                for (auto& group : updated.groups) {
                    // Every file of a touched group is zeroed, the keeper included, because once
                    // the copies share storage the group has nothing left to free.
                    const bool touched = std::any_of(
                        group.files.begin(), group.files.end(),
                        [&](const ScanItem& file) { return done.shared.contains(file.path); });
                    groupsTouched += touched ? 1 : 0;
                    for (auto& file : group.files) {
                        if (touched) {
                            file.reclaimable = 0;
                            file.sharedBlocks.clear();
                        }
                    }
                }
                for (const auto& path : done.shared) {
                    choices_.ticked.erase(path);
                }
                setResult(std::move(updated));
                self.refreshVolume();
                // The note counts the shared copies plus one keeper for each touched group: 3
                // copies shared across 2 groups read as 5 copies.
                const auto copies = static_cast<std::int64_t>(done.shared.size());
                self.addHistory(CleanHistoryEntry{
                    .id = platform::makeUUID(),
                    .date = self.options_.clock(),
                    .bytes = done.freed,
                    .itemCount = copies,
                    .categories = {"Duplicates"},
                    .note = "Shared " + Format::bytes(done.freed) + " between " +
                            Format::counted(copies + groupsTouched, "copy", "copies"),
                    .batchID = std::nullopt,
                });
            }
            std::string notice;
            if (!done.shared.empty()) {
                notice = "Freed " + Format::bytes(done.freed) + ": " +
                         Format::counted(std::ssize(done.shared), "copy now shares",
                                         "copies now share") +
                         " storage and every copy stays where it was.";
            }
            // Only the first copy that stayed is named with its reason; the count covers the rest.
            if (!done.stayed.empty()) {
                notice += std::string(notice.empty() ? "" : " ") +
                          Format::counted(std::ssize(done.stayed), "copy stays", "copies stay") +
                          " as " + (done.stayed.size() == 1 ? "it was" : "they were") + ": " +
                          Format::shortPath(done.stayed.front().first) + ": " +
                          done.stayed.front().second;
            }
            // A cancel wins even if some copies were shared. A run that was not cancelled and
            // shared nothing is an error.
            if (done.cancelled) {
                self.conclude(Operation::shareStorage, "Stopped. " + notice, NoticeKind::stopped);
            } else if (done.shared.empty()) {
                self.conclude(Operation::shareStorage, notice, NoticeKind::error);
            } else {
                self.conclude(Operation::shareStorage, notice, NoticeKind::success);
            }
        });
}

// --- Scan ------------------------------------------------------------------------------------

void DuplicatesFeature::setResult(std::optional<DuplicateScan> result) {
    result_ = std::move(result);
    // canShare is worked out once for each result, from its root folder.
    canShare_ = result_ && StorageShare::possibleAt(result_->root);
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
    // A stopped scan keeps the previous result; only a finished one replaces it.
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
