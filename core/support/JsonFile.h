#pragma once

// The one way Kelvane's JSON stores (settings, schedule, history, quarantine index) read and
// write their files: the document read whole with the size limit, written atomically, and a
// file that does not decode kept aside before anything is written in its place.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "support/Json.h"

namespace kelvane::jsonfile {

// The file's document. Throws FileSystemError (missing, unreadable, larger than `limit`) or
// DecodeError.
json::Json read(const std::string& file, std::size_t limit = 64u << 20);
// What `decode` makes of the file's document, or `fallback` when the file is missing or does
// not decode.
template <class T>
T readOr(const std::string& file, const std::function<T(const json::Json&)>& decode, T fallback) {
    try {
        return decode(read(file));
    } catch (const std::exception&) {
        return fallback;
    }
}
// Replaces the file with the document, atomically. Throws FileSystemError.
void write(const std::string& file, const json::Json& document);
// Renames a file that exists but cannot be read as `decodes` accepts to "<file>.damaged" (or
// ".damaged-2" … when taken), so that writing defaults in its place loses nothing the user
// wrote. Returns the new name when it moved one. Throws FileSystemError when it cannot.
std::optional<std::string> setAsideIfDamaged(const std::string& file,
                                             const std::function<void(const json::Json&)>& decodes);

}  // namespace kelvane::jsonfile
