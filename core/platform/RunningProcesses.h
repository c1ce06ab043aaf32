#pragma once

// The running programs of an application bundle: processes whose executable lies inside the
// bundle's folder, a polite request to quit, and whether each has gone.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::platform {

// `bundlePath` may also be a single program file, whose processes run exactly it.
std::vector<pid_t> processesInside(const std::string& bundlePath);
// An AppImage runs from a mount of its own; its processes carry APPIMAGE=<the file>.
std::vector<pid_t> processesOfAppImage(const std::string& file);
// A Flatpak's processes see their application ID in /.flatpak-info inside their sandbox.
std::vector<pid_t> processesOfFlatpak(const std::string& applicationID);
// The programs running now, one entry a process: the executable's path where it can be read
// (this user's processes, or every process for root), else the process's command name.
std::vector<std::string> runningPrograms();
// The regular files some process has open for writing, by (device, inode), each with the
// command name of one such process. Only processes this user may look into are seen.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> filesOpenForWriting();
// SIGTERM: the program may save its work and quit.
bool requestQuit(pid_t pid);
// The process no longer runs (gone, or a zombie waiting to be reaped).
bool hasTerminated(pid_t pid);

}  // namespace kelvane::platform
