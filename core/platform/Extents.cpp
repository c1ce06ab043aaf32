/*
 * Reads where a file's data lies on its device and asks the kernel to share equal ranges between
 * files. mayShareExtents decides from statfs whether a file system type can share extents at all,
 * caching each device's answer for two seconds. extentsOf pages through FS_IOC_FIEMAP into Extent
 * records. shareRange hands one range to FIDEDUPERANGE, which shares blocks only after the kernel
 * finds the bytes equal.
 */
#include "platform/Extents.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace kelvane::platform {

namespace {

constexpr long bcachefsMagic = 0xca451a4e;
constexpr long ocfs2Magic = 0x7461636f;

bool canShare(long type) {
    return type == static_cast<long>(BTRFS_SUPER_MAGIC) ||
           type == static_cast<long>(XFS_SUPER_MAGIC) || type == bcachefsMagic ||
           type == ocfs2Magic;
}

}  // namespace

bool mayShareExtents(std::uint64_t device, const std::string& path) {
    // Asked for every file of a walk, so a disk's answer is kept for a moment. A number the
    // kernel hands out itself (major 0: btrfs subvolumes, tmpfs, network file systems) goes to
    // the next file system mounted as soon as one is unmounted, so it is asked every time.
    const auto ask = [&] {
        struct statfs info {};
        return ::statfs(path.c_str(), &info) == 0 && canShare(static_cast<long>(info.f_type));
    };
    if (major(static_cast<dev_t>(device)) == 0) {
        return ask();
    }
    struct Known {
        bool answer;
        std::chrono::steady_clock::time_point asked;
    };
    static std::mutex mutex;
    // The cache is shared by every caller and guarded by mutex. Entries are only overwritten,
    // never removed, so it grows by one per device number seen.
    static std::map<std::uint64_t, Known> known;
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(device);
            it != known.end() && now - it->second.asked < std::chrono::seconds(2)) {
            return it->second.answer;
        }
    }
    // statfs runs with the lock released, so a slow file system holds up no other caller; two
    // callers may then both ask, and the later write wins.
    const bool answer = ask();
    const std::lock_guard lock(mutex);
    known[device] = {answer, now};
    return answer;
}

std::optional<std::vector<Extent>> extentsOf(int fd) {
    // The buffer holds the fiemap header plus 128 extent slots. It is reused for every call, and
    // each call asks for the rest of the file from start.
    constexpr std::uint32_t perCall = 128;
    const std::size_t bytes = sizeof(struct fiemap) + perCall * sizeof(struct fiemap_extent);
    const std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, bytes), &std::free);
    if (!buffer) {
        return std::nullopt;
    }
    auto* map = static_cast<struct fiemap*>(buffer.get());
    std::vector<Extent> extents;
    std::uint64_t start = 0;
    for (;;) {
        std::memset(map, 0, sizeof(struct fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = perCall;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return std::nullopt;
        }
        // No extent mapped from start on means the file is done, or has no data at all; that gives
        // an empty list rather than nullopt.
        if (map->fm_mapped_extents == 0) {
            return extents;
        }
        bool last = false;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const auto& e = map->fm_extents[i];
            // placed is false when the kernel flags the position as unknown, not yet allocated,
            // inline or unaligned, so physical is no real place on the device.
            const auto unplaced = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                  FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL |
                                  FIEMAP_EXTENT_NOT_ALIGNED;
            extents.push_back(Extent{.logical = e.fe_logical,
                                     .physical = e.fe_physical,
                                     .length = e.fe_length,
                                     .shared = (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0,
                                     .encoded = (e.fe_flags & FIEMAP_EXTENT_ENCODED) != 0,
                                     .placed = (e.fe_flags & unplaced) == 0});
            last = (e.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        const auto& end = map->fm_extents[map->fm_mapped_extents - 1];
        // Stop on the flagged last extent, or when the last extent ends at or before start, which
        // would ask the same range again forever. Otherwise the next call starts where that extent
        // ends.
        if (last || end.fe_logical + end.fe_length <= start) {
            return extents;
        }
        start = end.fe_logical + end.fe_length;
    }
}

// Makes target's range share source's blocks at the same offset in both files. refused carries the
// errno, and differs means the bytes are not equal. shared reports the bytes the kernel
// deduplicated, which may be fewer than length.
ShareOutcome shareRange(int source, int target, std::int64_t offset, std::int64_t length) {
    const std::size_t bytes = sizeof(struct file_dedupe_range) + sizeof(file_dedupe_range_info);
    const std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, bytes), &std::free);
    if (!buffer) {
        return {ShareOutcome::Status::refused, 0, ENOMEM};
    }
    auto* range = static_cast<struct file_dedupe_range*>(buffer.get());
    range->src_offset = static_cast<std::uint64_t>(offset);
    range->src_length = static_cast<std::uint64_t>(length);
    range->dest_count = 1;
    range->info[0].dest_fd = target;
    range->info[0].dest_offset = static_cast<std::uint64_t>(offset);
    if (::ioctl(source, FIDEDUPERANGE, range) != 0) {
        return {ShareOutcome::Status::refused, 0, errno};
    }
    const auto& info = range->info[0];
    if (info.status == FILE_DEDUPE_RANGE_DIFFERS) {
        return {ShareOutcome::Status::differs, 0, 0};
    }
    if (info.status < 0) {
        return {ShareOutcome::Status::refused, 0, -info.status};
    }
    return {ShareOutcome::Status::shared, static_cast<std::int64_t>(info.bytes_deduped), 0};
}

}  // namespace kelvane::platform
