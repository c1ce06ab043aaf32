#pragma once

// Where a file's data lies on the disk, from the file system's extent map (FIEMAP), and the
// kernel's sharing of identical ranges between two files (FIDEDUPERANGE). On btrfs, XFS and
// bcachefs two files (or a file and a snapshot) may hold the same blocks, and btrfs may hold
// data compressed: there a file's allocated size is not what removing it gives back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::platform {

// Whether the file system of `device` (holding `path`) can share blocks between files or
// compress them. Elsewhere every allocated block belongs to one file.
bool mayShareExtents(std::uint64_t device, const std::string& path);

struct Extent {
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::uint64_t length = 0;  // bytes of the file it holds
    bool shared = false;       // other files or snapshots hold these blocks too
    bool encoded = false;      // compressed: fewer bytes on the disk than `length`
    bool placed = true;        // false for data not yet given blocks, or kept inside metadata
};
// Every extent of the open regular file, in file order; nothing when the file system cannot
// map it.
std::optional<std::vector<Extent>> extentsOf(int fd);

struct ShareOutcome {
    enum class Status { shared, differs, refused };
    Status status = Status::refused;
    std::int64_t bytes = 0;  // how many bytes now share, from `offset` on
    int error = 0;           // errno when refused
};
// Asks the kernel to make `length` bytes of `target` from `offset` share the blocks of the same
// range of `source`. The kernel compares the bytes under its own lock and shares nothing that
// differs; it may share less than asked in one call.
ShareOutcome shareRange(int source, int target, std::int64_t offset, std::int64_t length);

}  // namespace kelvane::platform
