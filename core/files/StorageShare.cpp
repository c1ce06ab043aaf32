/*
 * Replaces the data of duplicate copies with storage shared with one kept file, using
 * `platform::shareRange` in chunks. Every file is checked again against its scan record before it
 * is touched. `share` opens the keeper first, then each copy, and refuses copies that have other
 * names, other owners, another device, or a changed identity or size. It shares in `chunkBytes`
 * steps while watching the stop token, then restores the copy's times. The bytes freed are the
 * drop in the copy's own bytes as measured by Reclaim, and each copy not fully shared is listed in
 * `stayed` with its reason.
 */
#include "files/StorageShare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "files/Reclaim.h"
#include "platform/Descriptor.h"
#include "platform/Extents.h"
#include "platform/FileSystem.h"
#include "support/Saturating.h"

namespace kelvane::StorageShare {

namespace {

// The kernel may share less than asked per call (btrfs 16 MiB at a time before 5.x); the loop
// asks again from where it stopped. A stop request is seen between calls.
constexpr std::int64_t chunkBytes = 256 * 1024 * 1024;

// Keeps the descriptor together with the stat taken from it, so later checks describe the very
// file that is open.
struct Opened {
    platform::Descriptor fd;
    struct stat st {};
};

// The file the scan found, opened without following a link, or why not.
std::optional<Opened> openAsFound(const ScanItem& item, std::string& why) {
    Opened opened;
    // O_NOFOLLOW makes a link at the path fail with ELOOP, and O_NONBLOCK keeps a FIFO swapped in
    // at the path from blocking the open.
    opened.fd = platform::Descriptor(
        ::open(item.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.fd || ::fstat(opened.fd.fd(), &opened.st) != 0) {
        why = errno == ENOENT  ? "It is no longer there."
              : errno == ELOOP ? "Another file is at its place now."  // a link, now
                               : "It could not be opened.";
        return std::nullopt;
    }
    const auto values = platform::valuesFromStat(opened.st);
    // Device and inode must equal the scan's, and the file must still be regular.
    if (!S_ISREG(opened.st.st_mode) || values.device != item.device || values.inode != item.inode) {
        why = "Another file is at its place now.";
        return std::nullopt;
    }
    if (values.logicalSize != item.length || values.modified != item.modified) {
        why = "It changed since the scan.";
        return std::nullopt;
    }
    return opened;
}

std::string refusal(int error) {
    switch (error) {
        case EXDEV:
            return "It is on another file system than the copy that stays.";
        case EOPNOTSUPP:
        case ENOTTY:
        case EINVAL:
            return "This file system cannot share storage between files.";
        case EPERM:
        case EACCES:
            return "Kelvane may not change it.";
        case ETXTBSY:
            return "It is in use as a program or a swap file.";
        case EBUSY:
        case EAGAIN:
            return "It is in use.";
        default: {
            std::string reason = std::strerror(error);
            return "The system refused: " + reason + ".";
        }
    }
}

// Falls back to the allocated size when Reclaim has no measure for the file.
std::int64_t ownBytes(const std::string& path, const struct stat& st) {
    const auto values = platform::valuesFromStat(st);
    const auto measure = Reclaim::measureFile(path, values);
    return measure ? measure->freed : values.allocatedSize;
}

}  // namespace

bool possibleAt(const std::string& path) {
    const auto values = platform::entryValues(path, true);
    // False also when the path's values cannot be read.
    return values && platform::mayShareExtents(values->device, path);
}

Outcome share(const ScanItem& keeper, const std::vector<ScanItem>& copies, std::stop_token stop,
              const Progress& progress) {
    Outcome outcome;
    std::string why;
    auto source = openAsFound(keeper, why);
    if (!source) {
        // Without the keeper, every copy stays, and each reason is prefixed to say it was the
        // keeper's.
        for (const auto& copy : copies) {
            outcome.stayed.emplace_back(copy.path, "The copy that stays: " + why);
        }
        return outcome;
    }
    const std::int64_t total =
        saturatingMultiply(keeper.length, static_cast<std::int64_t>(copies.size()));
    std::int64_t done = 0;
    const auto user = ::geteuid();
    for (const auto& copy : copies) {
        // After a stop, the remaining copies are still listed in `stayed`, each with a reason.
        if (stop.stop_requested()) {
            outcome.cancelled = true;
            outcome.stayed.emplace_back(copy.path, "Stopped before it.");
            continue;
        }
        auto target = openAsFound(copy, why);
        if (!target) {
            outcome.stayed.emplace_back(copy.path, why);
            continue;
        }
        const auto& st = target->st;
        if (st.st_nlink != 1) {
            outcome.stayed.emplace_back(copy.path, "It has another name.");
            continue;
        }
        // Compared with the effective user id.
        if (st.st_uid != user) {
            outcome.stayed.emplace_back(copy.path, "It belongs to another user.");
            continue;
        }
        if (st.st_dev != source->st.st_dev) {
            outcome.stayed.emplace_back(copy.path, refusal(EXDEV));
            continue;
        }
        // The same inode as the keeper means the copy is the keeper itself, or a hard link to it.
        if (st.st_ino == source->st.st_ino || st.st_size != source->st.st_size) {
            outcome.stayed.emplace_back(copy.path, "It changed since the scan.");
            continue;
        }
        // Measured before sharing, so the gain can be taken as a difference afterwards.
        const auto before = ownBytes(copy.path, st);
        std::int64_t offset = 0;
        std::optional<std::string> failed;
        while (offset < st.st_size) {
            if (stop.stop_requested()) {
                // What is shared so far is shared; the bytes are the same either way.
                outcome.cancelled = true;
                failed = "Stopped while it was compared.";
                break;
            }
            // A 600 MiB file is asked for in steps of 256, 256 and 88 MiB, if each call shares
            // everything it was asked for.
            const auto length = std::min<std::int64_t>(chunkBytes, st.st_size - offset);
            const auto result =
                platform::shareRange(source->fd.fd(), target->fd.fd(), offset, length);
            if (result.status == platform::ShareOutcome::Status::differs) {
                failed = "Its bytes differ from the copy that stays now.";
                break;
            }
            // A result of zero bytes would leave the offset where it is and loop forever, so it is
            // treated as unsupported.
            if (result.status == platform::ShareOutcome::Status::refused || result.bytes <= 0) {
                failed =
                    refusal(result.status == platform::ShareOutcome::Status::refused ? result.error
                                                                                     : EOPNOTSUPP);
                break;
            }
            offset += result.bytes;
            done = saturatingAdd(done, result.bytes);
            if (progress) {
                progress(done, total);
            }
        }
        // Sharing leaves the contents as they were; their dates stay as the user knew them.
        struct stat after {};
        // If this stat fails, the times are left as they are.
        if (::fstat(target->fd.fd(), &after) == 0 &&
            (after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
             after.st_mtim.tv_nsec != st.st_mtim.tv_nsec ||
             after.st_atim.tv_sec != st.st_atim.tv_sec ||
             after.st_atim.tv_nsec != st.st_atim.tv_nsec)) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(target->fd.fd(), times);
        }
        // Measured even when the sharing failed, since the chunks already shared may have freed
        // space. It is clamped at zero.
        const auto gained = std::max<std::int64_t>(before - ownBytes(copy.path, after), 0);
        outcome.freed = saturatingAdd(outcome.freed, gained);
        if (failed) {
            outcome.stayed.emplace_back(copy.path, *failed);
        } else {
            ++outcome.sharedCopies;
        }
    }
    return outcome;
}

}  // namespace kelvane::StorageShare
