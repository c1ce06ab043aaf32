#pragma once

// One description of a record's fields, read by every front end that shows the record: the
// window's list models take their roles from it and kelvane-cli's --json its keys, so the two
// cannot drift apart. A field is a name, what kind of value it holds and how to read it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Date.h"
#include "support/Json.h"

namespace kelvane {

enum class FieldKind {
    text,     // words meant to be read (a label, a version)
    path,     // bytes that name a file: kept exact, never assumed to be UTF-8
    integer,  // a count or a size in bytes
    flag,
    date,
    names,  // a list of texts
};

// std::monostate for a value that is absent (an optional field not set).
using FieldValue =
    std::variant<std::monostate, bool, std::int64_t, std::string, Date, std::vector<std::string>>;

template <class Record>
struct Field {
    std::string_view name;
    FieldKind kind;
    FieldValue (*read)(const Record&);
};

// An optional value, absent when not set.
template <class T>
FieldValue optionalField(const std::optional<T>& value) {
    return value ? FieldValue(*value) : FieldValue();
}

// A list's length as a field's integer.
inline std::int64_t countOf(std::size_t size) {
    return static_cast<std::int64_t>(size);
}

// Each record's fields, defined beside the record.
template <class Record>
std::span<const Field<Record>> fieldsOf();

// The field of that name, or nullptr.
template <class Record>
const Field<Record>* findField(std::string_view name) {
    for (const auto& field : fieldsOf<Record>()) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

// Puts one field's value into a JSON object the way kelvane-cli prints records: paths exact
// (see json::putBytes), dates in the stores' ISO 8601 form, absent values left out.
void putField(json::Json& object, std::string_view name, FieldKind kind, const FieldValue& value);

// A record as a JSON object of all its fields.
template <class Record>
json::Json fieldsJson(const Record& record) {
    auto object = json::Json::object();
    for (const auto& field : fieldsOf<Record>()) {
        putField(object, field.name, field.kind, field.read(record));
    }
    return object;
}

}  // namespace kelvane
