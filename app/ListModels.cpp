/*
 * Implements what the list models do beyond reading fields: the count and the row-as-map every
 * record list gives QML, the application search, the paging proxy and the extra roles of startup
 * items and batches. RecordRows keeps count in step with the row changes. FirstRowsModel judges
 * each source row by its position, so any insert or removal re-runs its filter.
 */
#include "ListModels.h"

#include <QVariantMap>

namespace kelvane {

namespace app {

// Each change that can move the row count signals countChanged, so a QML binding on count updates.
RecordRows::RecordRows(QObject* parent) : QAbstractListModel(parent) {
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &RecordRows::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &RecordRows::countChanged);
}

QVariantMap RecordRows::get(int row) const {
    QVariantMap map;
    // An out-of-range row, such as -1, gives an empty map rather than failing.
    if (row < 0 || row >= rowCount()) {
        return map;
    }
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        map.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    }
    return map;
}

}  // namespace app

void AppSearchModel::setSearch(const QString& text) {
    const auto trimmed = text.trimmed();
    // Comparing after trimming means typing a trailing space leaves the filter alone.
    if (trimmed != search_) {
        search_ = trimmed;
        invalidateRowsFilter();
    }
}

FirstRowsModel::FirstRowsModel(QAbstractItemModel* source, int pageSize, QObject* parent)
    : QSortFilterProxyModel(parent), pageSize_(pageSize), limit_(pageSize) {
    setSourceModel(source);
    // Rows that come or go move the others across the page's end: the page is judged again.
    const auto rejudge = [this] {
        invalidateRowsFilter();
        emit pageChanged();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, rejudge);
    connect(source, &QAbstractItemModel::rowsRemoved, this, rejudge);
    // A reset already makes the proxy filter again, so only the page signal is needed here.
    connect(source, &QAbstractItemModel::modelReset, this, &FirstRowsModel::pageChanged);
}

void FirstRowsModel::showMore() {
    // With a page size of 20, two calls show source rows 0 to 59; nothing here lowers the limit
    // again.
    limit_ += pageSize_;
    invalidateRowsFilter();
    emit pageChanged();
}

bool FirstRowsModel::filterAcceptsRow(int row, const QModelIndex&) const {
    // The row is the source row, so a limit of 20 passes rows 0 to 19.
    return row < limit_;
}

bool AppSearchModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
    if (search_.isEmpty()) {
        return true;
    }
    const auto at = sourceModel()->index(row, 0, parent);
    for (const auto role : {InstalledAppModel::Role::name, InstalledAppModel::Role::bundleID}) {
        if (at.data(static_cast<int>(role)).toString().contains(search_, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

StartupItemModel::StartupItemModel(QObject* parent)
    : RecordListModel(parent, {{"desktops", [](const StartupItem& s) {
                                    auto join = [](const std::vector<std::string>& names) {
                                        std::string line;
                                        for (const auto& name : names) {
                                            // Joins with commas: {"GNOME", "KDE"} becomes "GNOME,
                                            // KDE".
                                            line += (line.empty() ? "" : ", ") + name;
                                        }
                                        return line;
                                    };
                                    // When both lists are set, the only-in line wins; with neither
                                    // the role is an empty string.
                                    if (!s.onlyShowIn.empty()) {
                                        return QVariant(app::text("Only in " + join(s.onlyShowIn)));
                                    }
                                    if (!s.notShowIn.empty()) {
                                        return QVariant(app::text("Not in " + join(s.notShowIn)));
                                    }
                                    return QVariant(QString());
                                }}}) {}

BatchModel::BatchModel(QObject* parent)
    : RecordListModel(parent, {{"skipped", [](const QuarantineBatch& b) {
                                    // Each skipped item goes to QML as a map of its fields.
                                    return QVariant(app::fieldsMaps(b.skipped));
                                }}}) {}

}  // namespace kelvane
