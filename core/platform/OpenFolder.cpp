#include "platform/OpenFolder.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace kelvane::platform {

namespace {

constexpr int folderFlags = O_PATH | O_DIRECTORY;

// `absolutePath` below "/", or nothing when it is not absolute.
FolderHandle openFromRoot(const std::string& absolutePath, std::optional<mode_t> createMode,
                          std::error_code& error) {
    error.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    const Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        error = {errno, std::generic_category()};
        return {};
    }
    const auto relative =
        std::string_view(absolutePath)
            .substr(std::min(absolutePath.find_first_not_of('/'), absolutePath.size()));
    return openBeneath(root.fd(), relative, folderFlags, error, createMode);
}

}  // namespace

std::string resolveOwnLinks(const std::string& absolutePath) {
    const auto user = ::geteuid();
    const auto resolved = resolveSymbolicLinksWhere(absolutePath, [user](const struct stat& link) {
        return link.st_uid == user || link.st_uid == 0;
    });
    return resolved.value_or(absolutePath);
}

FolderHandle openFolderNoFollow(const std::string& absolutePath, std::error_code& error) {
    return openFromRoot(absolutePath, std::nullopt, error);
}

FolderHandle openOrCreateFolderNoFollow(const std::string& absolutePath, mode_t mode,
                                        std::error_code& error) {
    return openFromRoot(absolutePath, mode, error);
}

std::optional<FileIdentity> identityAt(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

bool existsAt(int folder, const std::string& name) {
    return identityAt(folder, name).has_value();
}

std::optional<std::string> pathOfOpenFolder(int fd) {
    const auto link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    // A removed folder is named "<old path> (deleted)"; anything not absolute is no place.
    constexpr std::string_view deleted = " (deleted)";
    if (target.empty() || target.front() != '/' ||
        (target.size() > deleted.size() &&
         std::string_view(target).substr(target.size() - deleted.size()) == deleted &&
         ::access(target.c_str(), F_OK) != 0)) {
        return std::nullopt;
    }
    return target;
}

}  // namespace kelvane::platform
