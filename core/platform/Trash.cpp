#include "platform/Trash.h"

#include <gio/gio.h>

#include "platform/FileSystemError.h"

namespace kelvane::platform {

void moveToTrash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed) {
        return;
    }
    const std::string message =
        error && error->message ? error->message : "The item could not be moved to the Trash.";
    // GIO's codes are its own, not errno values: the sentence carries the reason.
    const bool missing = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    if (error) {
        g_error_free(error);
    }
    throw FileSystemError(
        message,
        std::make_error_code(missing ? std::errc::no_such_file_or_directory : std::errc::io_error));
}

}  // namespace kelvane::platform
