#pragma once

// The duplicate feature: the folder and size it searches, its scan, the groups of identical
// files, and the user's choices in them: the copy each group keeps and the extra copies ticked
// for the quarantine. One copy of every group always stays.

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FolderScan.h"
#include "ListModels.h"
#include "RecordValues.h"
#include "scan/DuplicateChoices.h"
#include "scan/DuplicateScan.h"

namespace kelvane {

class DuplicatesFeature : public FolderScanFeature {
    Q_OBJECT
    // The last result, labelled with the folder and size it was made with.
    Q_PROPERTY(kelvane::app::DuplicateScanValue result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(kelvane::DuplicateGroupModel* groups READ groupModel CONSTANT)
    // The groups a page at a time: each group is a card with every copy in it.
    Q_PROPERTY(kelvane::FirstRowsModel* shownGroups READ shownGroups CONSTANT)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY choicesChanged)
    Q_PROPERTY(qint64 tickedBytes READ tickedBytes NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList tickedPreview READ tickedPreview NOTIFY choicesChanged)
    // The result's folder is on a file system where copies can share their storage.
    Q_PROPERTY(bool canShare READ canShare NOTIFY resultChanged)
    Q_PROPERTY(bool isSharing READ isSharing NOTIFY isSharingChanged)

  public:
    // What the last sharing did: the bytes it gave back, the copies that share now, and those
    // that stayed as they were, each with why.
    struct ShareReport {
        std::int64_t freed = 0;
        std::set<std::string> shared;
        std::vector<std::pair<std::string, std::string>> stayed;
        bool cancelled = false;
    };

    explicit DuplicatesFeature(AppState& app);

    const std::optional<DuplicateScan>& result() const { return result_; }
    const DuplicateChoices& choices() const { return choices_; }
    const ShareReport& lastShare() const { return lastShare_; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void keep(const QString& groupID, const QString& path);
    Q_INVOKABLE void tick(const QString& path, bool on);
    Q_INVOKABLE void tickAllExtraCopies();
    Q_INVOKABLE void clearTicks();
    // Moves the ticked copies, never a kept one.
    Q_INVOKABLE void cleanTicked();
    // Makes each ticked copy share the storage of its group's kept copy; every copy stays.
    Q_INVOKABLE void shareTicked();

    app::DuplicateScanValue resultValue() const { return {result_}; }
    DuplicateGroupModel* groupModel() { return &groupModel_; }
    FirstRowsModel* shownGroups() { return &shownGroups_; }
    int tickedCount() const;
    qint64 tickedBytes() const;
    QVariantList tickedPreview() const;
    bool canShare() const { return canShare_; }
    bool isSharing() const { return isSharing_; }

  signals:
    void resultChanged();
    void choicesChanged();
    void isSharingChanged();

  private:
    friend class AppState;
    friend class JunkFeature;

    const std::vector<DuplicateGroup>& groups() const;
    QVariantList filesOf(const DuplicateGroup& group) const;
    void setResult(std::optional<DuplicateScan> result);
    void finish(const DuplicateScan& result);
    void choicesMade();

    void setSharing(bool sharing);

    std::optional<DuplicateScan> result_;
    DuplicateChoices choices_;
    ShareReport lastShare_;
    bool canShare_ = false;
    bool isSharing_ = false;
    DuplicateGroupModel groupModel_;
    FirstRowsModel shownGroups_;
};

}  // namespace kelvane
