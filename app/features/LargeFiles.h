#pragma once

// The large file feature: the folder and size it searches, its scan, the result and the files
// the user ticked for the quarantine (nothing is ticked for the user).

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Feature.h"
#include "ListModels.h"
#include "RecordValues.h"
#include "scan/LargeFileScan.h"

namespace kelvane {

class LargeFilesFeature : public Feature {
    Q_OBJECT
    // What the next scan searches: the settings' choice unless this run set its own.
    Q_PROPERTY(QString root READ rootText NOTIFY rootChanged)
    Q_PROPERTY(int minMB READ minMB NOTIFY minMBChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(qint64 progressFiles READ progressFiles NOTIFY progressFilesChanged)
    // The last result, labelled with the folder and size it was made with.
    Q_PROPERTY(kelvane::app::LargeScanValue result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(kelvane::ScanItemModel* items READ itemModel CONSTANT)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY tickedChanged)
    Q_PROPERTY(qint64 tickedBytes READ tickedBytes NOTIFY tickedChanged)
    Q_PROPERTY(QVariantList tickedPreview READ tickedPreview NOTIFY tickedChanged)

  public:
    explicit LargeFilesFeature(AppState& app);

    const std::string& root() const { return root_; }
    int minMB() const { return minMB_; }
    // For this run only; the settings keep their own choice (see chooseRoot, chooseMinMB).
    void setRoot(const std::string& root);
    void setMinMB(int megabytes);
    bool isScanning() const { return isScanning_; }
    qint64 progressFiles() const { return progressFiles_; }
    const std::optional<LargeFileScan>& result() const { return result_; }
    std::vector<ScanItem> tickedItems() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void stop();
    // The folder and size chosen on the screen, kept in the settings.
    Q_INVOKABLE void chooseRoot(const QString& path);
    Q_INVOKABLE void chooseMinMB(int megabytes);
    Q_INVOKABLE void tick(const QString& path, bool on);
    Q_INVOKABLE void tickAll();
    Q_INVOKABLE void clearTicks();
    // Moves the ticked files, taken from this result only: a file that is also a duplicate
    // keeps the result it was chosen from (its rule and history category).
    Q_INVOKABLE void cleanTicked();

    QString rootText() const { return app::text(root_); }
    app::LargeScanValue resultValue() const { return {result_}; }
    ScanItemModel* itemModel() { return &itemModel_; }
    int tickedCount() const { return static_cast<int>(tickedItems().size()); }
    qint64 tickedBytes() const;
    QVariantList tickedPreview() const;

  signals:
    void rootChanged();
    void minMBChanged();
    void isScanningChanged();
    void progressFilesChanged();
    void resultChanged();
    void tickedChanged();

  private:
    friend class AppState;
    friend class JunkFeature;

    void setResult(std::optional<LargeFileScan> result);
    void finish(std::uint64_t task, const LargeFileScan& result);
    void setProgressFiles(qint64 files);
    void stopTask();

    std::string root_;
    int minMB_ = 0;
    bool isScanning_ = false;
    qint64 progressFiles_ = 0;
    std::optional<LargeFileScan> result_;
    std::set<std::string> ticked_;
    std::optional<app::TaskHandle> task_;
    ScanItemModel itemModel_;
};

}  // namespace kelvane
