#include "files/Reclaim.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/Descriptor.h"
#include "platform/Extents.h"
#include "support/Saturating.h"

namespace kelvane::Reclaim {

namespace {

// btrfs compresses at most 128 KiB of a file into one extent.
constexpr std::uint64_t largestCompressedExtent = 128 * 1024;

std::int64_t clamped(std::uint64_t bytes) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
}

platform::Descriptor openForMap(const std::string& path) {
    // O_NOATIME where allowed, so that measuring leaves the access time alone.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(path.c_str(), flags);
    }
    return platform::Descriptor(fd);
}

// Compressed extents are laid out one after another as they are written, so the distance to
// the next one on the disk is this one's compressed size. Where that cannot be told (the last
// one, or one placed elsewhere), the ratio of the others stands in for it.
std::int64_t compressedBytes(std::vector<platform::Extent> encoded) {
    std::sort(encoded.begin(), encoded.end(),
              [](const auto& a, const auto& b) { return a.physical < b.physical; });
    std::uint64_t known = 0;
    std::uint64_t knownLength = 0;
    std::uint64_t unknownLength = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (i > 0 && encoded[i].physical == encoded[i - 1].physical) {
            continue;  // parts of one compressed extent
        }
        std::size_t next = i + 1;
        while (next < encoded.size() && encoded[next].physical == encoded[i].physical) {
            ++next;
        }
        const auto length = encoded[i].length;
        if (next < encoded.size()) {
            const auto gap = encoded[next].physical - encoded[i].physical;
            if (gap <= std::min(length, largestCompressedExtent)) {
                known += gap;
                knownLength += length;
                continue;
            }
        }
        unknownLength += length;
    }
    const double ratio =
        knownLength > 0 ? static_cast<double>(known) / static_cast<double>(knownLength) : 1.0;
    return clamped(known + static_cast<std::uint64_t>(static_cast<double>(unknownLength) * ratio));
}

}  // namespace

std::optional<Measure> measureFile(const std::string& path, const platform::EntryValues& values) {
    if (!values.isRegularFile() || values.allocatedSize <= 0 ||
        !platform::mayShareExtents(values.device, path)) {
        return std::nullopt;
    }
    const auto fd = openForMap(path);
    const auto identity = fd ? fd.identity() : std::nullopt;
    if (!identity || identity->device != values.device || identity->inode != values.inode) {
        return std::nullopt;
    }
    const auto extents = platform::extentsOf(fd.fd());
    if (!extents) {
        return std::nullopt;
    }
    Measure measure;
    std::uint64_t own = 0;
    std::vector<platform::Extent> encoded;
    for (const auto& extent : *extents) {
        if (extent.placed && extent.shared) {
            measure.shared.push_back({values.device, extent.physical, extent.length});
            measure.sharedBytes = saturatingAdd(measure.sharedBytes, clamped(extent.length));
        } else if (extent.placed && extent.encoded) {
            encoded.push_back(extent);
        } else {
            own += extent.length;
        }
    }
    if (measure.shared.empty() && encoded.empty()) {
        return std::nullopt;
    }
    measure.estimated = !encoded.empty();
    measure.freed = std::min(saturatingAdd(clamped(own), compressedBytes(std::move(encoded))),
                             values.allocatedSize);
    return measure;
}

std::vector<SharedBlocks> keptBlocks(std::vector<SharedBlocks> shared) {
    if (shared.size() > maxSharedBlocks) {
        return {};
    }
    return shared;
}

void measureItem(ScanItem& item, const platform::EntryValues& values) {
    auto measure = measureFile(item.path, values);
    if (!measure) {
        return;
    }
    item.reclaimable = measure->freed;
    item.estimated = measure->estimated;
    item.sharedBlocks = keptBlocks(std::move(measure->shared));
}

void Tally::add(Measure measure) {
    plain_ = saturatingAdd(plain_, measure.freed);
    sharedBytes_ = saturatingAdd(sharedBytes_, measure.sharedBytes);
    estimated_ |= measure.estimated;
    for (const auto& blocks : measure.shared) {
        ++shared_[blocks];
    }
}

void Tally::merge(Tally&& other) {
    plain_ = saturatingAdd(plain_, other.plain_);
    sharedBytes_ = saturatingAdd(sharedBytes_, other.sharedBytes_);
    estimated_ |= other.estimated_;
    for (const auto& [blocks, count] : other.shared_) {
        shared_[blocks] += count;
    }
}

Measure Tally::total() const {
    Measure measure{plain_, estimated_, {}, sharedBytes_};
    for (const auto& [blocks, count] : shared_) {
        if (count > 1) {
            // Two files of the item hold them: the item takes them along, unless a snapshot
            // holds them too, which the map does not tell.
            measure.freed = saturatingAdd(measure.freed, clamped(blocks.length));
            measure.estimated = true;
        } else {
            measure.shared.push_back(blocks);
        }
    }
    return measure;
}

}  // namespace kelvane::Reclaim
