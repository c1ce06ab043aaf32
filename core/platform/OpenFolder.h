#pragma once

// Folders held open by descriptor, reached without following any symbolic link. Whatever is
// checked about a folder and then done in it goes through one of these, so a folder swapped
// for a link in between cannot send the action elsewhere.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Descriptor.h"

namespace kelvane::platform {

// A folder held open (O_PATH: enough to look up, create, rename and remove entries in it).
using FolderHandle = Descriptor;

// Opens an absolute folder path without following any link on the way: openBeneath from "/".
// ELOOP or ENOTDIR means a component is a link or no folder.
FolderHandle openFolderNoFollow(const std::string& absolutePath, std::error_code& error);

// The folder a user's own path names: links on the way that the user or root made (a home
// folder reached through /home -> /var/home, a config folder linked in from dotfiles) are
// followed, anyone else's are kept as they are, so opening without following links below
// then refuses them. What Kelvane does inside the folder still follows no link.
std::string resolveOwnLinks(const std::string& absolutePath);

// The same, creating missing components with `mode` on the way; each one is created with
// mkdirat in the folder opened before it, so a link planted meanwhile is never followed.
FolderHandle openOrCreateFolderNoFollow(const std::string& absolutePath, mode_t mode,
                                        std::error_code& error);

// The entry `name` in `folder` without following it, or nothing when it is not there.
std::optional<FileIdentity> identityAt(int folder, const std::string& name);
bool existsAt(int folder, const std::string& name);

// Where the kernel says an open folder is now (its path through /proc/self/fd), or nothing
// when it was removed or cannot be named.
std::optional<std::string> pathOfOpenFolder(int fd);

}  // namespace kelvane::platform
