#pragma once

// The desktop's Trash (the freedesktop.org Trash, through GIO): what goes there can
// be put back from the file manager, with its original place recorded.

#include <string>

namespace kelvane::platform {

// Moves the file or folder at `path` to the Trash of its file system. Throws FileSystemError
// with GIO's own sentence when it cannot.
void moveToTrash(const std::string& path);

}  // namespace kelvane::platform
