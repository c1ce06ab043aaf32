#include "support/JsonFile.h"

#include <fcntl.h>

#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/SafeMove.h"

namespace kelvane::jsonfile {

json::Json read(const std::string& file, std::size_t limit) {
    return json::parse(platform::readFile(file, limit));
}

void write(const std::string& file, const json::Json& document) {
    platform::writeFileAtomically(file, json::dump(document));
}

std::optional<std::string> setAsideIfDamaged(
    const std::string& file, const std::function<void(const json::Json&)>& decodes) {
    // Only a file of ours is kept aside; anything else in its place makes the write fail.
    const auto values = platform::entryValues(file, false);
    if (!values || !values->isRegularFile()) {
        return std::nullopt;
    }
    try {
        decodes(read(file));
        return std::nullopt;
    } catch (const std::exception&) {
        // Damaged, too large or unreadable: kept under another name below.
    }
    for (int n = 1; n < 100; ++n) {
        auto aside = file + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const auto error = platform::renameNoReplace(AT_FDCWD, file, AT_FDCWD, aside);
        if (!error) {
            return aside;
        }
        if (error != std::errc::file_exists) {
            break;
        }
    }
    throw FileSystemError::writing(file, std::make_error_code(std::errc::file_exists));
}

}  // namespace kelvane::jsonfile
