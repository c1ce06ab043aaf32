#pragma once

// The one owner of a file descriptor in Kelvane, and the one way to open something below a
// folder without following a link. Every walk, hash, copy and quarantine move reaches files
// through these, so what was checked is what is acted on.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace kelvane::platform {

// What names one file system object for as long as it exists.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open descriptor, closed with the object. Close errors are not reported: a descriptor
// whose writes matter is synced and checked before it goes.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over; this object no longer closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    std::optional<FileIdentity> identity() const;

  private:
    int fd_ = -1;
};

// How openBeneath resolves a path: the kernel's openat2 where it allows it (else the component
// walk), or the component walk alone, as on a kernel or sandbox without openat2.
enum class Resolution { best, componentWalk };

// Opens `relative` (no leading "/"; empty for `folder` itself) below `folder` with `flags`,
// following no link on the way and never leaving `folder`: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel allows it, else one O_NOFOLLOW component at a time.
// A ".." component is refused (EINVAL). With `createMode`, missing folders on the way are made
// with mkdirat in the folder opened before them. ELOOP or ENOTDIR means a component is a
// link or no folder.
Descriptor openBeneath(int folder, std::string_view relative, int flags, std::error_code& error,
                       std::optional<mode_t> createMode = std::nullopt,
                       Resolution resolution = Resolution::best);

}  // namespace kelvane::platform
