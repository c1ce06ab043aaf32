#pragma once

// The quarantine feature: the batches Kelvane keeps, the clean history, and restoring,
// deleting and purging batches.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Feature.h"
#include "ListModels.h"

namespace kelvane {

class QuarantineStore;

class QuarantineFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(kelvane::BatchModel* batches READ batchModel CONSTANT)
    // The batches a page at a time, newest first, for the screen's cards.
    Q_PROPERTY(kelvane::FirstRowsModel* shownBatches READ shownBatches CONSTANT)
    Q_PROPERTY(kelvane::HistoryModel* history READ historyModel CONSTANT)
    Q_PROPERTY(int batchCount READ batchCount NOTIFY batchesChanged)
    // A restore is under way: another waits its turn, so the screens offer none meanwhile.
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged)
    Q_PROPERTY(qint64 bytes READ bytes NOTIFY batchesChanged)
    // How far the wall clock is from the time batches age by, in milliseconds (0 within a
    // minute): the screens count a batch's days left from the wall clock plus this.
    Q_PROPERTY(qint64 clockSkew READ clockSkew NOTIFY batchesChanged)
    // Where the quarantine lives, for the screens' texts that name it.
    Q_PROPERTY(QString folder READ folder CONSTANT)
    // The batch whose items are open for review (empty when none), and its items: read from
    // the quarantine in the background when it is opened, and let go when it is closed.
    Q_PROPERTY(QString reviewedBatch READ reviewedBatch NOTIFY reviewChanged)
    Q_PROPERTY(bool isLoadingReview READ isLoadingReview NOTIFY reviewChanged)
    Q_PROPERTY(kelvane::QuarantineEntryModel* reviewItems READ reviewModel CONSTANT)

  public:
    explicit QuarantineFeature(AppState& app)
        : Feature(app),
          batchModel_(this),
          historyModel_(this),
          reviewModel_(this),
          shownBatches_(&batchModel_, 50, this) {}

    const std::vector<QuarantineBatch>& batches() const { return batchModel_.rows(); }
    const std::vector<CleanHistoryEntry>& history() const { return historyModel_.rows(); }
    // The failure sentences of the latest restore.
    const std::vector<std::string>& lastRestoreFailures() const { return lastRestoreFailures_; }
    // One batch with its items, read now; nothing when it is gone.
    std::optional<QuarantineBatch> whole(const std::string& batchID) const;
    void restore(const QuarantineBatch& batch);
    void deletePermanently(const QuarantineBatch& batch);

    Q_INVOKABLE void restoreBatch(const QString& batchID);
    Q_INVOKABLE void deleteBatch(const QString& batchID);
    Q_INVOKABLE void purgeExpired();
    // Opens a batch's items for review (an empty ID closes the review).
    Q_INVOKABLE void review(const QString& batchID);

    BatchModel* batchModel() { return &batchModel_; }
    FirstRowsModel* shownBatches() { return &shownBatches_; }
    HistoryModel* historyModel() { return &historyModel_; }
    int batchCount() const { return static_cast<int>(batches().size()); }
    bool isRestoring() const { return restoresRunning_ > 0; }
    bool isDeleting() const { return deletesRunning_ > 0; }
    qint64 bytes() const;
    qint64 clockSkew() const { return clockSkew_; }
    QString folder() const;
    QString reviewedBatch() const { return reviewedBatch_; }
    bool isLoadingReview() const { return isLoadingReview_; }
    QuarantineEntryModel* reviewModel() { return &reviewModel_; }

  signals:
    void batchesChanged();
    void historyChanged();
    void isRestoringChanged();
    void isDeletingChanged();
    void reviewChanged();

  private:
    friend class AppState;
    friend class ApplicationsFeature;

    // The list as the quarantine holds it now. An index that had to be rebuilt (found so now,
    // or by the caller's repair) is said in a notice when it lists anything.
    void readBatches(const QuarantineStore& store, bool rebuilt = false);
    void setHistory(std::vector<CleanHistoryEntry> list);

    qint64 clockSkew_ = 0;
    int restoresRunning_ = 0;
    int deletesRunning_ = 0;
    std::vector<std::string> lastRestoreFailures_;
    BatchModel batchModel_;
    HistoryModel historyModel_;
    QuarantineEntryModel reviewModel_;
    FirstRowsModel shownBatches_;
    QString reviewedBatch_;
    bool isLoadingReview_ = false;
    // Tells a review that finished reading from one opened since.
    std::uint64_t reviewGeneration_ = 0;
};

}  // namespace kelvane
