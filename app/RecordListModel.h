#pragma once

// Long lists of core records shown to QML. Each concrete model names its roles in an
// `enum class Role` (Q_ENUM); a role reads the record's field of the same name from the
// record's one field description, or an extra given by the model's owner for state beside the
// record (a rule's switch, the ticked files). A role with neither is a programming error caught
// when the model is made.
//
// Assigning a list that is the old one with rows taken out removes just those rows, so views
// keep their place when a clean trims a result.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QMetaEnum>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "RecordValues.h"
#include "support/Fields.h"

namespace kelvane::app {

// What every record list offers QML beside its roles, as QML's own ListModel does: how many
// rows there are and one row as a map of its roles.
class RecordRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    explicit RecordRows(QObject* parent);
    int count() const { return rowCount(); }
    Q_INVOKABLE QVariantMap get(int row) const;

  signals:
    void countChanged();
};

// What tells two rows apart: the record's identifier.
template <class Record>
std::string keyOf(const Record& record) {
    if constexpr (requires { record.id(); }) {
        return std::string(record.id());
    } else {
        return record.id;
    }
}

template <class Record, class Derived>
class RecordListModel : public RecordRows {
  public:
    using Extra = std::function<QVariant(const Record&)>;
    using Extras = std::vector<std::pair<std::string, Extra>>;

    explicit RecordListModel(QObject* parent, const Extras& extras = {}) : RecordRows(parent) {
        const auto roles = QMetaEnum::fromType<typename Derived::Role>();
        for (int i = 0; i < roles.keyCount(); ++i) {
            const std::string name = roles.key(i);
            Binding binding{QByteArray(roles.key(i)), nullptr, {}};
            if (const auto* field = findField<Record>(name)) {
                binding.field = field;
            } else {
                for (const auto& [extraName, read] : extras) {
                    if (extraName == name) {
                        binding.extra = read;
                    }
                }
                if (!binding.extra) {
                    throw std::logic_error("The role " + name + " names no field of its record.");
                }
            }
            bindings_.insert(roles.value(i), std::move(binding));
        }
    }

    const std::vector<Record>& rows() const { return rows_; }

    void assign(std::vector<Record> rows) {
        if (!removeMissing(rows)) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return;
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!same(rows_[i], rows[i])) {
                rows_[i] = std::move(rows[i]);
                const auto at = index(static_cast<int>(i));
                emit dataChanged(at, at);
            }
        }
    }

    // The extras read state beyond the record: these tell views that it changed.
    void refreshAll() {
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
    }
    void refreshRow(const std::string& id) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (keyOf(rows_[i]) == id) {
                const auto at = index(static_cast<int>(i));
                emit dataChanged(at, at);
                return;
            }
        }
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& at, int role) const override {
        const auto binding = bindings_.find(role);
        if (!at.isValid() || at.row() >= static_cast<int>(rows_.size()) ||
            binding == bindings_.end()) {
            return {};
        }
        const auto& row = rows_[static_cast<std::size_t>(at.row())];
        if (binding->field != nullptr) {
            return fieldVariant(binding->field->kind, binding->field->read(row));
        }
        return binding->extra(row);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
            names.insert(it.key(), it->name);
        }
        return names;
    }

  private:
    struct Binding {
        QByteArray name;
        const Field<Record>* field;
        Extra extra;
    };

    static bool same(const Record& a, const Record& b) {
        if constexpr (std::equality_comparable<Record>) {
            return a == b;
        } else {
            return false;
        }
    }

    // When `next` keeps the current rows' keys in order with some left out, removes the left
    // out rows and returns true; otherwise changes nothing and returns false.
    bool removeMissing(const std::vector<Record>& next) {
        if (next.size() > rows_.size() || rows_.empty()) {
            return next.empty() && rows_.empty();
        }
        std::vector<bool> kept(rows_.size(), false);
        std::size_t j = 0;
        for (std::size_t i = 0; i < rows_.size() && j < next.size(); ++i) {
            if (keyOf(rows_[i]) == keyOf(next[j])) {
                kept[i] = true;
                ++j;
            }
        }
        if (j != next.size()) {
            return false;
        }
        for (std::size_t i = rows_.size(); i-- > 0;) {
            if (kept[i]) {
                continue;
            }
            std::size_t first = i;
            while (first > 0 && !kept[first - 1]) {
                --first;
            }
            beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(i));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            endRemoveRows();
            i = first;
        }
        return true;
    }

    QHash<int, Binding> bindings_;
    std::vector<Record> rows_;
};

}  // namespace kelvane::app
