#pragma once

// The duplicate feature: the folder and size it searches, its scan, the groups of identical
// files, and the user's choices in them: the copy each group keeps and the extra copies ticked
// for the quarantine. One copy of every group always stays.

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Feature.h"
#include "ListModels.h"
#include "RecordValues.h"
#include "scan/DuplicateChoices.h"
#include "scan/DuplicateScan.h"

namespace kelvane {

class DuplicatesFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(QString root READ rootText NOTIFY rootChanged)
    Q_PROPERTY(int minMB READ minMB NOTIFY minMBChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(qint64 progressFiles READ progressFiles NOTIFY progressFilesChanged)
    // The last result, labelled with the folder and size it was made with.
    Q_PROPERTY(kelvane::app::DuplicateScanValue result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(kelvane::DuplicateGroupModel* groups READ groupModel CONSTANT)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY choicesChanged)
    Q_PROPERTY(qint64 tickedBytes READ tickedBytes NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList tickedPreview READ tickedPreview NOTIFY choicesChanged)

  public:
    explicit DuplicatesFeature(AppState& app);

    const std::string& root() const { return root_; }
    int minMB() const { return minMB_; }
    // For this run only; the settings keep their own choice (see chooseRoot, chooseMinMB).
    void setRoot(const std::string& root);
    void setMinMB(int megabytes);
    bool isScanning() const { return isScanning_; }
    qint64 progressFiles() const { return progressFiles_; }
    const std::optional<DuplicateScan>& result() const { return result_; }
    const DuplicateChoices& choices() const { return choices_; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void chooseRoot(const QString& path);
    Q_INVOKABLE void chooseMinMB(int megabytes);
    Q_INVOKABLE void keep(const QString& groupID, const QString& path);
    Q_INVOKABLE void tick(const QString& path, bool on);
    Q_INVOKABLE void tickAllExtraCopies();
    Q_INVOKABLE void clearTicks();
    // Moves the ticked copies, never a kept one.
    Q_INVOKABLE void cleanTicked();

    QString rootText() const { return app::text(root_); }
    app::DuplicateScanValue resultValue() const { return {result_}; }
    DuplicateGroupModel* groupModel() { return &groupModel_; }
    int tickedCount() const;
    qint64 tickedBytes() const;
    QVariantList tickedPreview() const;

  signals:
    void rootChanged();
    void minMBChanged();
    void isScanningChanged();
    void progressFilesChanged();
    void resultChanged();
    void choicesChanged();

  private:
    friend class AppState;
    friend class JunkFeature;

    const std::vector<DuplicateGroup>& groups() const;
    QVariantList filesOf(const DuplicateGroup& group) const;
    void setResult(std::optional<DuplicateScan> result);
    void finish(std::uint64_t task, const DuplicateScan& result);
    void setProgressFiles(qint64 files);
    void stopTask();
    void choicesMade();

    std::string root_;
    int minMB_ = 0;
    bool isScanning_ = false;
    qint64 progressFiles_ = 0;
    std::optional<DuplicateScan> result_;
    DuplicateChoices choices_;
    std::optional<app::TaskHandle> task_;
    DuplicateGroupModel groupModel_;
};

}  // namespace kelvane
