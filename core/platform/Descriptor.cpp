#include "platform/Descriptor.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace kelvane::platform {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::atomic<int> openat2Works{-1};  // -1 unknown, 0 no, 1 yes

// openat2 when the kernel has it: -1 with errno ENOSYS asks for the component walk instead
// (also for a seccomp filter that refuses the call, EPERM, or an older kernel's stricter
// checks, EINVAL).
int openWithKernel(int folder, const std::string& relative, int flags) {
#ifdef SYS_openat2
    if (openat2Works.load(std::memory_order_relaxed) != 0 && relative.size() < PATH_MAX - 1) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        // Mount points are told by the device number, as du -x tells them, not refused here:
        // a bind mount of this file system is entered by every walk alike.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
            if (fd >= 0) {
                openat2Works.store(1, std::memory_order_relaxed);
                return static_cast<int>(fd);
            }
            if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        if (errno == ENOSYS || errno == EPERM) {
            openat2Works.store(0, std::memory_order_relaxed);
            return -1;
        }
        if (errno != EINVAL && errno != EAGAIN) {
            return -1;
        }
    }
#endif
    errno = ENOSYS;
    return -1;
}

// One component at a time, none followed if it is a link: the same guarantee, and no limit
// on the path's length.
Descriptor walk(int folder, const std::string& relative, int flags, std::error_code& error,
                std::optional<mode_t> createMode) {
    const int through = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor current(::openat(folder, ".", through));
    if (!current) {
        error = lastError();
        return {};
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const bool last = relative.find_first_not_of('/', end) == std::string::npos;
        if (end > start) {
            const auto name = relative.substr(start, end - start);
            const int mode = last ? flags : through;
            Descriptor next(::openat(current.fd(), name.c_str(), mode));
            if (!next && errno == ENOENT && createMode) {
                if (::mkdirat(current.fd(), name.c_str(), *createMode) != 0 && errno != EEXIST) {
                    error = lastError();
                    return {};
                }
                next = Descriptor(::openat(current.fd(), name.c_str(), mode));
            }
            if (!next) {
                error = lastError();
                // A link where a folder was needed: told as the kernel's resolution tells it.
                struct stat st {};
                if (error.value() == ENOTDIR &&
                    ::fstatat(current.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode)) {
                    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
                }
                return {};
            }
            current = std::move(next);
            if (last) {
                return current;
            }
        } else if (last) {
            break;
        }
        start = end + 1;
    }
    // Nothing below `folder`: the folder itself, opened with `flags`.
    Descriptor self(::openat(folder, ".", flags & ~O_NOFOLLOW));
    if (!self) {
        error = lastError();
    }
    return self;
}

bool climbsOut(std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (relative.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<FileIdentity> Descriptor::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

Descriptor openBeneath(int folder, std::string_view relative, int flags, std::error_code& error,
                       std::optional<mode_t> createMode, Resolution resolution) {
    error.clear();
    flags |= O_NOFOLLOW | O_CLOEXEC;
    if ((!relative.empty() && relative.front() == '/') || climbsOut(relative)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    const std::string path(relative);
    if (!path.empty() && resolution == Resolution::best) {
        // What exists already opens in one call; only a missing part is walked and made.
        const int fd = openWithKernel(folder, path, flags);
        if (fd >= 0) {
            return Descriptor(fd);
        }
        if (errno != ENOSYS && (errno != ENOENT || !createMode)) {
            error = lastError();
            return {};
        }
    }
    return walk(folder, path, flags, error, createMode);
}

}  // namespace kelvane::platform
