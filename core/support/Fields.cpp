/*
 * Writes one field's value into a JSON object, choosing the JSON form by the value's alternative
 * and, for strings, by the field's kind.
 */
#include "support/Fields.h"

namespace kelvane {

void putField(json::Json& object, std::string_view name, FieldKind kind, const FieldValue& value) {
    const std::string key(name);
    // An absent value returns before anything is set, so its key is left out of the object.
    if (std::holds_alternative<std::monostate>(value)) {
        return;
    }
    if (const auto* words = std::get_if<std::string>(&value)) {
        // A string marked as a path is stored through putBytes. Any other string goes through
        // displayText. A list of strings always goes through putBytesArray, whatever its kind.
        if (kind == FieldKind::path) {
            json::putBytes(object, key, *words);
        } else {
            object[key] = json::displayText(*words);
        }
    } else if (const auto* date = std::get_if<Date>(&value)) {
        object[key] = json::formatDate(*date);
    } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
        json::putBytesArray(object, key, *list);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        object[key] = *number;
    } else if (const auto* on = std::get_if<bool>(&value)) {
        object[key] = *on;
    }
}

}  // namespace kelvane
