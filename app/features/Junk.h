#pragma once

// The junk feature: the rule catalogue with its switches, the quick and deep scans, the junk
// result grouped as the junk screen shows it, and its clean.

#include <QDateTime>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AppSection.h"
#include "BackgroundWork.h"
#include "Feature.h"
#include "ListModels.h"
#include "RecordValues.h"

namespace kelvane {

class JunkFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(QString scanMode READ scanModeText WRITE setScanModeText NOTIFY scanModeChanged)
    // A quick or a deep scan is under way.
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(kelvane::app::ProgressValue progress READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(kelvane::app::JunkSummaryValue result READ resultValue NOTIFY resultChanged)
    Q_PROPERTY(QDateTime lastScanDate READ lastScanDateValue NOTIFY lastScanDateChanged)
    Q_PROPERTY(bool isDeepScanning READ isDeepScanning NOTIFY isDeepScanningChanged)
    Q_PROPERTY(QString deepStage READ deepStageText NOTIFY deepChanged)
    Q_PROPERTY(double deepProgress READ deepProgress NOTIFY deepChanged)
    Q_PROPERTY(kelvane::RuleModel* rules READ ruleModel CONSTANT)
    Q_PROPERTY(kelvane::JunkGroupModel* groups READ groupModel CONSTANT)
    Q_PROPERTY(kelvane::ScanItemModel* items READ itemModel CONSTANT)
    Q_PROPERTY(int activeRuleCount READ activeRuleCount NOTIFY rulesChanged)
    Q_PROPERTY(int ruleCount READ ruleCount CONSTANT)
    // The groups with findings as the space chart draws them: {id, label, bytes, slot}, where
    // slot names the chart colour.
    Q_PROPERTY(QVariantList chartSegments READ chartSegments NOTIFY rulesChanged)
    Q_PROPERTY(int rulesWithFindings READ rulesWithFindings NOTIFY rulesChanged)
    // The first items a clean of the whole result moves, for its confirmation.
    Q_PROPERTY(QVariantList cleanPreview READ cleanPreview NOTIFY resultChanged)

  public:
    explicit JunkFeature(AppState& app);

    ScanMode scanMode() const { return scanMode_; }
    void setScanMode(ScanMode mode);
    bool isScanning() const { return isScanning_; }
    const std::optional<ScanProgress>& progress() const { return progress_; }
    const std::optional<JunkScanResult>& result() const { return result_; }
    const std::optional<Date>& lastScanDate() const { return lastScanDate_; }
    bool isDeepScanning() const { return isDeepScanning_; }
    const std::string& deepStage() const { return deepStage_; }
    double deepProgress() const { return deepProgress_; }
    // The rule's finding in the last result.
    std::optional<RuleScanResult> resultOf(const CleanRule& rule) const;

    // Moves the items whose rules are still on; says so when none is.
    void clean(const std::vector<ScanItem>& items);
    void setRule(const CleanRule& rule, bool enabled);

    Q_INVOKABLE void scan(bool openWhenDone);
    // Large files, duplicates and junk under the home folder, one after the other.
    Q_INVOKABLE void deepScan();
    // Stops the quick or deep scan under way.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cleanAll();
    Q_INVOKABLE void setRuleEnabled(const QString& ruleID, bool enabled);
    Q_INVOKABLE void resetRules();

    RuleModel* ruleModel() { return &ruleModel_; }
    JunkGroupModel* groupModel() { return &groupModel_; }
    ScanItemModel* itemModel() { return &itemModel_; }
    QString scanModeText() const;
    void setScanModeText(const QString& raw);
    app::ProgressValue progressValue() const { return {progress_}; }
    app::JunkSummaryValue resultValue() const { return {result_}; }
    QDateTime lastScanDateValue() const { return app::dateTime(lastScanDate_); }
    QString deepStageText() const { return app::text(deepStage_); }
    int activeRuleCount() const;
    int ruleCount() const;
    QVariantList cleanPreview() const;
    QVariantList chartSegments() const;
    int rulesWithFindings() const;

  signals:
    void scanModeChanged();
    void isScanningChanged();
    void progressChanged();
    void resultChanged();
    void lastScanDateChanged();
    void isDeepScanningChanged();
    void deepChanged();
    // A rule was switched.
    void rulesChanged();

  private:
    friend class AppState;

    void setResult(std::optional<JunkScanResult> result);
    // The rules' switches or the result changed: the groups are built again.
    void rebuildGroups();
    void setProgress(std::optional<ScanProgress> value);
    void setDeep(std::string stage, double fraction);
    void finishQuick(std::uint64_t task, const JunkScanResult& result, bool openWhenDone);
    void stopDeep(std::uint64_t task);
    void finishDeep(std::uint64_t task, const std::optional<JunkScanResult>& junk,
                    const std::optional<LargeFileScan>& large,
                    const std::optional<DuplicateScan>& duplicates);
    void markScanned();
    // Lowers isScanning unless a quick or deep scan that was not stopped still runs.
    void settleScanningFlag();
    void stopTasks();

    ScanMode scanMode_ = ScanMode::quick;
    bool isScanning_ = false;
    std::optional<ScanProgress> progress_;
    std::optional<JunkScanResult> result_;
    std::optional<Date> lastScanDate_;
    bool isDeepScanning_ = false;
    std::string deepStage_;
    double deepProgress_ = 0;
    std::optional<app::TaskHandle> scanTask_;
    std::optional<app::TaskHandle> deepTask_;
    RuleModel ruleModel_;
    JunkGroupModel groupModel_;
    ScanItemModel itemModel_;
};

}  // namespace kelvane
