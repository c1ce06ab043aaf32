#pragma once

// QML names records by their identifiers; the features look them up here.

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

#include "RecordListModel.h"
#include "RecordValues.h"

namespace kelvane::app {

// A copy of the record whose identifier is `id`: the caller's next step may replace the list
// it came from.
template <class Record>
std::optional<Record> byID(const std::vector<Record>& records, const QString& id) {
    const auto wanted = utf8(id);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const Record& record) { return keyOf(record) == wanted; });
    return found == records.end() ? std::nullopt : std::optional<Record>(*found);
}

}  // namespace kelvane::app
