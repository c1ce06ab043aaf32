#pragma once

// The lists the screens show, one model per kind of record. Each role names a field of the
// record's description (see support/Fields.h) or an extra its owner supplies.

#include <QObject>
#include <QSortFilterProxyModel>

#include "RecordListModel.h"
#include "model/JunkGroups.h"
#include "model/ScanRecords.h"
#include "quarantine/HistoryStore.h"
#include "quarantine/QuarantineStore.h"
#include "scan/DuplicateScan.h"
#include "system/AppInventory.h"
#include "system/StartupItems.h"

namespace kelvane {

class RuleModel : public app::RecordListModel<CleanRule, RuleModel> {
    Q_OBJECT
  public:
    enum class Role {
        ruleID = Qt::UserRole + 1,
        name,
        group,
        groupTitle,
        path,
        minAgeDays,
        safety,
        optIn,
        note,
        requiresFullDiskAccess,
        enabled,  // extra: the rule's switch in the settings
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

class ScanItemModel : public app::RecordListModel<ScanItem, ScanItemModel> {
    Q_OBJECT
  public:
    enum class Role {
        path = Qt::UserRole + 1,
        name,
        parentPath,
        size,
        reclaimable,
        estimated,
        modified,
        ruleID,
        group,
        kind,
        ticked,  // extra: chosen for the quarantine
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

class JunkGroupModel : public app::RecordListModel<JunkGroup, JunkGroupModel> {
    Q_OBJECT
  public:
    enum class Role {
        group = Qt::UserRole + 1,
        title,
        summary,
        chartSlot,
        bytes,
        itemCount,
        rules,    // extra: the group's rule lines
        preview,  // extra: its first items
    };
    Q_ENUM(Role)
    explicit JunkGroupModel(QObject* parent)
        : RecordListModel(
              parent,
              {{"rules", [](const JunkGroup& g) { return app::fieldsMaps(g.rules); }},
               {"preview", [](const JunkGroup& g) { return app::fieldsMaps(g.preview); }}}) {}
};

class DuplicateGroupModel : public app::RecordListModel<DuplicateGroup, DuplicateGroupModel> {
    Q_OBJECT
  public:
    enum class Role {
        id = Qt::UserRole + 1,
        hash,
        size,
        reclaimableBytes,
        sharesStorage,
        fileCount,
        keeperPath,  // extra: the copy that stays
        files,       // extra: the copies, each with isKeeper and ticked
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

class InstalledAppModel : public app::RecordListModel<InstalledApp, InstalledAppModel> {
    Q_OBJECT
  public:
    enum class Role {
        path = Qt::UserRole + 1,
        bundleID,
        name,
        version,
        source,
        size,
        modified,
        lastOpened,
        icon,
        launcherOnly,
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

// The applications whose name or identifier holds the search text, in any case.
class AppSearchModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearch(const QString& text);

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    QString search_;
};

// The first rows of a list, a page at a time: a screen of cards makes only the ones it shows,
// however long the list grows.
class FirstRowsModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int shown READ rowCountShown NOTIFY pageChanged)
    Q_PROPERTY(int total READ total NOTIFY pageChanged)
  public:
    FirstRowsModel(QAbstractItemModel* source, int pageSize, QObject* parent);
    int rowCountShown() const { return rowCount(); }
    int total() const { return sourceModel()->rowCount(); }
    // Shows one more page.
    Q_INVOKABLE void showMore();

  signals:
    void pageChanged();

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    int pageSize_;
    int limit_;
};

class StartupItemModel : public app::RecordListModel<StartupItem, StartupItemModel> {
    Q_OBJECT
  public:
    enum class Role {
        path = Qt::UserRole + 1,
        label,
        program,
        runAtLoad,
        kind,
        isEnabled,
        canToggle,
        source,
        desktops,  // extra: the desktops an autostart entry is limited to, as one line
    };
    Q_ENUM(Role)
    explicit StartupItemModel(QObject* parent);
};

class BatchModel : public app::RecordListModel<QuarantineBatch, BatchModel> {
    Q_OBJECT
  public:
    enum class Role {
        batchID = Qt::UserRole + 1,
        createdAt,
        expiresAt,
        note,
        itemCount,
        remainingCount,
        remainingBytes,
        skippedCount,
        skipped,  // extra: what its clean left in place, and why
    };
    Q_ENUM(Role)
    explicit BatchModel(QObject* parent);
};

// The items of the one batch under review, read when it is opened.
class QuarantineEntryModel : public app::RecordListModel<QuarantineEntry, QuarantineEntryModel> {
    Q_OBJECT
  public:
    enum class Role {
        entryID = Qt::UserRole + 1,
        originalPath,
        size,
        modified,
        ruleID,
        restoredAt,
        failure,
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

class HistoryModel : public app::RecordListModel<CleanHistoryEntry, HistoryModel> {
    Q_OBJECT
  public:
    enum class Role {
        entryID = Qt::UserRole + 1,
        date,
        bytes,
        itemCount,
        categories,
        note,
        batchID,
    };
    Q_ENUM(Role)
    using RecordListModel::RecordListModel;
};

}  // namespace kelvane
