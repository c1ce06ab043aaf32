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

#include "FolderScan.h"
#include "ListModels.h"
#include "RecordValues.h"
#include "scan/LargeFileScan.h"

namespace kelvane {

class LargeFilesFeature : public FolderScanFeature {
    Q_OBJECT
    // The last result, labelled with the folder and size it was made with.
    Q_PROPERTY(kelvane::app::LargeScanValue result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(kelvane::ScanItemModel* items READ itemModel CONSTANT)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY tickedChanged)
    Q_PROPERTY(qint64 tickedBytes READ tickedBytes NOTIFY tickedChanged)
    Q_PROPERTY(QVariantList tickedPreview READ tickedPreview NOTIFY tickedChanged)

  public:
    explicit LargeFilesFeature(AppState& app);

    const std::optional<LargeFileScan>& result() const { return result_; }
    std::vector<ScanItem> tickedItems() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void tick(const QString& path, bool on);
    Q_INVOKABLE void tickAll();
    Q_INVOKABLE void clearTicks();
    // Moves the ticked files, taken from this result only: a file that is also a duplicate
    // keeps the result it was chosen from (its rule and history category).
    Q_INVOKABLE void cleanTicked();

    app::LargeScanValue resultValue() const { return {result_}; }
    ScanItemModel* itemModel() { return &itemModel_; }
    // The ticks only ever name listed files (see tick and setResult).
    int tickedCount() const { return static_cast<int>(ticked_.size()); }
    qint64 tickedBytes() const;
    QVariantList tickedPreview() const;

  signals:
    void resultChanged();
    void tickedChanged();

  private:
    friend class AppState;
    friend class JunkFeature;

    void setResult(std::optional<LargeFileScan> result);
    void finish(const LargeFileScan& result);

    std::optional<LargeFileScan> result_;
    std::set<std::string> ticked_;
    ScanItemModel itemModel_;
};

}  // namespace kelvane
