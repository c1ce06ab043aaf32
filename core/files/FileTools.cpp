#include "files/FileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include <fnmatch.h>

#include "files/Reclaim.h"
#include "files/SyncedFolders.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "support/Saturating.h"

namespace kelvane::FileTools {

using platform::entryValues;

bool glob(const std::string& pattern, const std::string& text, GlobSlash slash) {
    // The shapes nearly every rule uses ("name", "*.log", "prefix*") are matched directly: a
    // junk scan tries each rule's patterns on every entry, and fnmatch measures both texts on
    // every call. Anything else goes to fnmatch, whose meaning these shortcuts keep.
    const std::string_view p(pattern);
    const std::string_view t(text);
    const auto isSpecial = [](char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; };
    const auto firstSpecial = [&](std::size_t from) {
        for (auto i = from; i < p.size(); ++i) {
            if (isSpecial(p[i])) {
                return i;
            }
        }
        return std::string_view::npos;
    };
    const auto first = firstSpecial(0);
    const bool literalSlash = slash == GlobSlash::literal;
    if (first == std::string_view::npos) {
        return p == t;
    }
    if (first == 0 && p.size() > 1 && firstSpecial(1) == std::string_view::npos) {
        const auto suffix = p.substr(1);
        return t.ends_with(suffix) &&
               (!literalSlash ||
                t.substr(0, t.size() - suffix.size()).find('/') == std::string_view::npos);
    }
    if (first == p.size() - 1 && p.back() == '*') {
        const auto prefix = p.substr(0, first);
        return t.starts_with(prefix) &&
               (!literalSlash || t.find('/', prefix.size()) == std::string_view::npos);
    }
    return ::fnmatch(pattern.c_str(), text.c_str(), literalSlash ? FNM_PATHNAME : 0) == 0;
}

std::int64_t allocatedSize(const std::string& path, std::stop_token stop) {
    return summarize(path, std::move(stop)).allocatedSize;
}

ItemSummary summarize(const std::string& path, std::stop_token stop, unsigned workers) {
    ItemSummary summary;
    const auto own = entryValues(path, false);
    if (!own) {
        return summary;
    }
    summary.newestModification = own->modified;
    const auto record = [&](Reclaim::Measure measure) {
        summary.reclaimableSize = measure.freed;
        summary.reclaimableEstimated = measure.estimated;
        summary.sharedSize = measure.sharedBytes;
        summary.sharedBlocks = Reclaim::keptBlocks(std::move(measure.shared));
    };
    const auto user = static_cast<std::uint32_t>(::geteuid());
    summary.holdsOthersFiles = own->owner != user;
    if (own->isSymbolicLink()) {
        return summary;
    }
    if (!own->isDirectory()) {
        summary.allocatedSize = own->allocatedSize;
        if (own->linkCount > 1) {
            summary.linkedFiles.push_back({own->device, own->inode, own->allocatedSize});
        } else {
            summary.freeableSize = own->allocatedSize;
            summary.reclaimableSize = own->allocatedSize;
            if (auto measure = Reclaim::measureFile(path, *own)) {
                record(std::move(*measure));
            }
        }
        return summary;
    }
    // A file with several names inside the folder takes its space once (du does the same);
    // it is freed only when all of its names are inside. Each worker of the walk keeps its
    // own tally; they are merged after, so the sums do not depend on who saw what.
    struct NamesInside {
        std::uint64_t linkCount;
        std::uint64_t seen;
        std::int64_t allocatedSize;
    };
    struct Tally {
        std::int64_t singleNamed = 0;
        Reclaim::Tally freeable;
        Date newest = distantPast();
        bool holdsSyncMarker = false;
        bool holdsOthersFiles = false;
        std::map<std::pair<std::uint64_t, std::uint64_t>, NamesInside> linked;
    };
    const unsigned count = platform::parallelWalkWorkers(workers);
    std::vector<Tally> tallies(count);
    platform::WalkOptions options;
    options.stop = std::move(stop);
    options.unreadableFolders = &summary.unreadableFolders;
    const auto outcome = platform::walkDirectoryInParallel(
        path, options, count, [&](const platform::WalkEntry& entry, unsigned worker) {
            if (!entry.valuesRead) {
                return platform::WalkAction::proceed;
            }
            auto& tally = tallies[worker];
            const auto& values = entry.values;
            tally.newest = std::max(tally.newest, values.modified);
            tally.holdsSyncMarker |= entry.name == SyncedFolders::syncMarkerName;
            tally.holdsOthersFiles |= values.owner != user;
            if (!values.isRegularFile()) {
                return platform::WalkAction::proceed;
            }
            if (values.linkCount < 2) {
                tally.singleNamed = saturatingAdd(tally.singleNamed, values.allocatedSize);
                if (auto measure = Reclaim::measureFile(std::string(entry.path), values)) {
                    tally.freeable.add(std::move(*measure));
                } else {
                    tally.freeable.add(values.allocatedSize);
                }
                return platform::WalkAction::proceed;
            }
            auto [it, first] =
                tally.linked.try_emplace({values.device, values.inode},
                                         NamesInside{values.linkCount, 0, values.allocatedSize});
            ++it->second.seen;
            return platform::WalkAction::proceed;
        });
    if (outcome == platform::WalkOutcome::unreadableRoot) {
        summary.unreadableFolders = 1;
    }
    std::map<std::pair<std::uint64_t, std::uint64_t>, NamesInside> linked;
    Reclaim::Tally freeable;
    for (auto& tally : tallies) {
        summary.allocatedSize = saturatingAdd(summary.allocatedSize, tally.singleNamed);
        summary.freeableSize = saturatingAdd(summary.freeableSize, tally.singleNamed);
        freeable.merge(std::move(tally.freeable));
        summary.newestModification = std::max(summary.newestModification, tally.newest);
        summary.holdsSyncMarker |= tally.holdsSyncMarker;
        summary.holdsOthersFiles |= tally.holdsOthersFiles;
        for (const auto& [identity, file] : tally.linked) {
            auto [it, first] = linked.try_emplace(identity, file);
            if (!first) {
                it->second.seen += file.seen;
            }
        }
    }
    record(freeable.total());
    for (const auto& [identity, file] : linked) {
        summary.allocatedSize = saturatingAdd(summary.allocatedSize, file.allocatedSize);
        summary.linkedFiles.push_back({identity.first, identity.second, file.allocatedSize});
        if (file.seen >= file.linkCount) {
            summary.freeableSize = saturatingAdd(summary.freeableSize, file.allocatedSize);
            summary.reclaimableSize = saturatingAdd(summary.reclaimableSize, file.allocatedSize);
        }
    }
    return summary;
}

std::int64_t linkCount(const std::string& path) {
    const auto values = entryValues(path, false);
    return values ? static_cast<std::int64_t>(values->linkCount) : 1;
}

bool isSymbolicLink(const std::string& path) {
    const auto values = entryValues(path, false);
    return values && values->isSymbolicLink();
}

bool isPackage(const std::string& path) {
    const auto values = entryValues(path, false);
    return values && values->isDirectory() && platform::hasPackageExtension(path);
}

bool isAppImage(const std::string& path) {
    // Only the first bytes: an AppImage is often hundreds of megabytes. O_NONBLOCK: a FIFO
    // named like an AppImage must not hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    unsigned char head[11] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto got = regular ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head,
                       "\x7f"
                       "ELF",
                       4) == 0 &&
           head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

namespace {
constexpr std::array<std::string_view, 3> journalSuffixes{"-wal", "-shm", "-journal"};
}

std::optional<std::unordered_set<std::string>> journalNames(int folder) {
    // A descriptor of its own: the listing moves a position the caller's descriptor must not
    // share, and a path-only descriptor cannot be listed.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    bool complete = false;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            complete = errno == 0;
            break;
        }
        const std::string_view name = d->d_name;
        if (std::none_of(journalSuffixes.begin(), journalSuffixes.end(),
                         [&](std::string_view suffix) { return name.ends_with(suffix); })) {
            continue;
        }
        struct stat st {};
        if (d->d_type == DT_REG ||
            (d->d_type == DT_UNKNOWN &&
             ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode))) {
            names.emplace(name);
        }
    }
    ::closedir(dir);
    if (!complete) {
        return std::nullopt;
    }
    return names;
}

std::vector<std::string> companions(const std::string& path, int folder,
                                    const std::unordered_set<std::string>* journalNames) {
    const auto& suffixes = journalSuffixes;
    std::string base = path;
    for (const auto suffix : suffixes) {
        if (path.size() > suffix.size() && path.ends_with(suffix)) {
            base = path.substr(0, path.size() - suffix.size());
            break;
        }
    }
    std::vector<std::string> found;
    const auto add = [&](const std::string& member) {
        if (member == path) {
            return;
        }
        if (journalNames != nullptr && member != base) {
            if (journalNames->contains(std::string(path::lastComponent(member)))) {
                found.push_back(member);
            }
            return;
        }
        struct stat st {};
        const bool there = folder >= 0
                               ? ::fstatat(folder, std::string(path::lastComponent(member)).c_str(),
                                           &st, AT_SYMLINK_NOFOLLOW) == 0
                               : ::lstat(member.c_str(), &st) == 0;
        if (there && S_ISREG(st.st_mode)) {
            found.push_back(member);
        }
    };
    add(base);
    for (const auto suffix : suffixes) {
        add(base + std::string(suffix));
    }
    return found;
}

Date modificationDate(const std::string& path) {
    const auto values = entryValues(path, false);
    return values ? values->modified : distantPast();
}

bool exists(const std::string& path) {
    return entryValues(path, true).has_value();
}

bool isDirectory(const std::string& path) {
    const auto values = entryValues(path, true);
    return values && values->isDirectory();
}

bool isUnreadableFolder(const std::string& path) {
    return isDirectory(path) && ::access(path.c_str(), R_OK | X_OK) != 0 && errno == EACCES;
}

std::int64_t fileCount(const std::string& path) {
    if (!isDirectory(path)) {
        return 1;
    }
    std::int64_t count = 0;
    platform::WalkOptions options;
    options.readValues = false;
    platform::walkDirectory(path, options, [&count](const platform::WalkEntry& entry) {
        if (entry.values.isRegularFile()) {
            ++count;
        }
        return platform::WalkAction::proceed;
    });
    return count;
}

}  // namespace kelvane::FileTools
