/*
 * Shows the quarantine's batches and clean history, and runs restores, permanent deletions, expiry
 * purges and batch reviews against the quarantine store. Restore and delete run in the background
 * on app_.indexWriter_, each tracked as app work with a stop flag and progress; their completions
 * end the work, lower a running count, re-read the batches and refresh the volume before
 * concluding with a notice. readBatches is where the batch model, the open review and the clock
 * skew are brought up to date. Reviews load a batch's items on a worker and discard any load that
 * a later review call has superseded, using a generation counter.
 */
#include "Quarantine.h"

#include <chrono>
#include <cmath>
#include <set>

#include "AppState.h"
#include "AppStateWork.h"
#include "RecordLookup.h"
#include "files/AppPaths.h"
#include "model/Format.h"
#include "support/Saturating.h"

namespace kelvane {

void QuarantineFeature::readBatches(const QuarantineStore& store, bool rebuilt) {
    // listing.rebuilt reports a rebuild by the store; `rebuilt` lets the caller ask for the same
    // notice.
    auto listing = store.listing();
    batchModel_.assign(std::move(listing.batches));
    // Said when the rebuilt list has batches to show; an empty one has nothing to tell.
    if ((rebuilt || listing.rebuilt) && !batches().empty()) {
        app_.notify(rebuiltIndexNotice, NoticeKind::error);
    }
    // An open review shows what its batch holds now (what came back, or nothing once gone).
    if (!reviewedBatch_.isEmpty()) {
        // The lookup uses the list just assigned; a vanished batch makes this review(QString()),
        // which clears the items and closes the review.
        review(app::byID(batches(), reviewedBatch_) ? reviewedBatch_ : QString());
    }
    // A wall clock set wrong must not make a batch look expired that Kelvane keeps.
    const auto skew = std::chrono::duration_cast<std::chrono::milliseconds>(app_.options_.clock() -
                                                                            store.trustedNow(false))
                          .count();
    // The skew is the app clock minus the store's trustedNow, in milliseconds; under a minute
    // either way counts as none, e.g. 45000 becomes 0 while -90000 is kept as -90000.
    clockSkew_ = std::abs(skew) < 60'000 ? 0 : skew;
    emit batchesChanged();
}

void QuarantineFeature::setHistory(std::vector<CleanHistoryEntry> list) {
    historyModel_.assign(std::move(list));
    emit historyChanged();
}

qint64 QuarantineFeature::bytes() const {
    qint64 sum = 0;
    for (const auto& batch : batches()) {
        sum = saturatingAdd(sum, batch.remainingBytes);
    }
    return sum;
}

QString QuarantineFeature::folder() const {
    return app::text(AppPaths::quarantineDirectory());
}

void QuarantineFeature::restore(const QuarantineBatch& batch) {
    // The store is captured by value into both the job and its completion, so both act on the same
    // store.
    const auto store = app_.quarantineStore();
    // restoresRunning_ counts restores in flight; the flag's signal fires on the 0 to 1 step here
    // and the 1 to 0 step on completion, so overlapping restores raise and lower it once.
    if (restoresRunning_++ == 0) {
        emit isRestoringChanged();
    }
    auto work = app_.beginWork(Operation::restore);
    app_.inBackground(
        app_.indexWriter_, Operation::restore,
        [store, id = batch.id, work] {
            // A quarantine that cannot be locked (read-only, or its lock file damaged) restores
            // nothing and says why; it never ends the program.
            try {
                // Only this batch, as a one-element set.
                return store.restore(std::set<std::string>{id}, work.stop, work.progress);
            } catch (const std::exception& error) {
                // The message goes into failed, which the completion shows when nothing was
                // restored.
                RestoreResult nothing;
                nothing.failed.push_back("Nothing was restored: " + std::string(error.what()));
                return nothing;
            }
        },
        [this, store, workID = work.id](AppState& self, RestoreResult result) {
            self.endWork(workID);
            if (--restoresRunning_ == 0) {
                emit isRestoringChanged();
            }
            // Re-read before the notice so a partly restored batch shows what it still holds.
            readBatches(store);
            self.refreshVolume();
            // Replaced, not appended, so it holds only the last restore's failures.
            lastRestoreFailures_ = result.failed;
            const auto restored = "Restored " + Format::fileCount(result.restored) + ".";
            // An interruption wins over a stop message, which wins over the failure cases; e.g. 3
            // restored plus a stop message gives the restored count followed by that message as an
            // error, while 0 restored gives the message alone.
            if (result.interrupted) {
                self.conclude(Operation::restore,
                              "Restore stopped. " + restored + " The rest stays in quarantine.",
                              NoticeKind::stopped);
            } else if (result.stopped) {
                lastRestoreFailures_.push_back(*result.stopped);
                self.conclude(
                    Operation::restore,
                    result.restored == 0 ? *result.stopped : restored + " " + *result.stopped,
                    NoticeKind::error);
            } else if (result.restored == 0) {
                self.conclude(
                    Operation::restore,
                    result.failed.empty() ? "Nothing could be restored." : result.failed.front(),
                    NoticeKind::error);
            } else if (result.failed.empty()) {
                auto notice = restored;
                // Uses the singular wording for exactly one item and the formatted count
                // otherwise.
                if (const auto n = std::ssize(result.ownerChanged); n > 0) {
                    notice += n == 1 ? " 1 item came back owned by you: across file systems its "
                                       "owner could not be kept."
                                     : " " + Format::integer(n) +
                                           " items came back owned by you: across file systems "
                                           "their owner could not be kept.";
                }
                self.conclude(Operation::restore, notice, NoticeKind::success);
            } else {
                // Part of the batch stayed: saying only "Restored" would report it as done.
                self.conclude(Operation::restore,
                              restored + " " + Format::fileCount(std::ssize(result.failed)) +
                                  " could not be restored.",
                              NoticeKind::error);
            }
        });
}

void QuarantineFeature::deletePermanently(const QuarantineBatch& batch) {
    const auto store = app_.quarantineStore();
    if (deletesRunning_++ == 0) {
        emit isDeletingChanged();
    }
    auto work = app_.beginWork(Operation::deleteBatch);
    // Carries back either whether the whole batch went or the text the store threw.
    struct Outcome {
        bool whole = false;
        std::optional<std::string> error;
    };
    app_.inBackground(
        app_.indexWriter_, Operation::deleteBatch,
        [store, id = batch.id, work] {
            Outcome outcome;
            try {
                // False when the stop flag ended the deletion part way.
                outcome.whole = store.deletePermanently(id, work.stop, work.progress);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            return outcome;
        },
        [this, store, workID = work.id](AppState& self, Outcome outcome) {
            self.endWork(workID);
            if (--deletesRunning_ == 0) {
                emit isDeletingChanged();
            }
            // Part of it may be gone: the list shows what the quarantine holds now.
            readBatches(store);
            self.refreshVolume();
            // Checked first because `whole` stays false after a throw and would otherwise read as
            // a stop.
            if (outcome.error) {
                self.conclude(Operation::deleteBatch, *outcome.error, NoticeKind::error);
            } else if (!outcome.whole) {
                self.conclude(Operation::deleteBatch,
                              "Deletion stopped. The items not yet deleted stay in quarantine.",
                              NoticeKind::stopped);
            } else {
                self.conclude(Operation::deleteBatch, "Quarantine batch deleted.",
                              NoticeKind::success);
            }
        });
}

// Runs on the calling thread and is not tracked as work, unlike restore and delete.
void QuarantineFeature::purgeExpired() {
    const auto store = app_.quarantineStore();
    std::int64_t removed = 0;
    try {
        removed = store.purgeExpired();
    } catch (const std::exception& error) {
        // A failure leaves the batch list as it was.
        app_.conclude(Operation::purge, error.what(), NoticeKind::error);
        return;
    }
    readBatches(store);
    // e.g. 2 removed gives "Removed 2 expired batches." as a success; 0 gives the nothing-to-do
    // notice.
    app_.conclude(Operation::purge,
                  removed != 0 ? "Removed " + std::to_string(removed) + " expired batches."
                               : std::string("No expired batches."),
                  removed != 0 ? NoticeKind::success : NoticeKind::nothingToDo);
}

std::optional<QuarantineBatch> QuarantineFeature::whole(const std::string& batchID) const {
    // Read from the store itself, not from the batch model.
    return app_.quarantineStore().batch(batchID);
}

void QuarantineFeature::review(const QString& batchID) {
    // Every call bumps the generation, so a load that finishes after a newer call sees a different
    // number and throws its items away.
    const auto generation = ++reviewGeneration_;
    if (batchID != reviewedBatch_) {
        // Switching batches empties the shown items at once; asking again for the same batch keeps
        // them on screen while they reload.
        reviewModel_.assign({});
    }
    reviewedBatch_ = batchID;
    isLoadingReview_ = !batchID.isEmpty();
    emit reviewChanged();
    // An empty id closes the review: loading is already lowered and no load starts.
    if (batchID.isEmpty()) {
        return;
    }
    app_.workers_.start(
        [this, store = app_.quarantineStore(), id = batchID.toStdString(), generation] {
            std::vector<QuarantineEntry> items;
            try {
                // A batch the store no longer has leaves the list empty.
                if (auto batch = store.batch(id)) {
                    items = std::move(batch->items);
                }
            } catch (const std::exception&) {
                // An unreadable record shows as a batch with nothing to review.
            }
            // The items are handed back through app_.onMain and applied only if no later review
            // call came in.
            app_.onMain([this, generation, items = std::move(items)]() mutable {
                if (generation != reviewGeneration_) {
                    return;
                }
                reviewModel_.assign(std::move(items));
                isLoadingReview_ = false;
                emit reviewChanged();
            });
        });
}

void QuarantineFeature::restoreBatch(const QString& batchID) {
    // An id not in the current list is ignored silently.
    if (const auto batch = app::byID(batches(), batchID)) {
        restore(*batch);
    }
}

void QuarantineFeature::deleteBatch(const QString& batchID) {
    if (const auto batch = app::byID(batches(), batchID)) {
        deletePermanently(*batch);
    }
}

}  // namespace kelvane
