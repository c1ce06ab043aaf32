#pragma once

// What removing a file gives back to the disk. Where the file system shares blocks between
// files (reflinked copies, snapshots) or compresses them, this is read from the file's extent
// map; elsewhere, and where the map cannot be read, it is the allocated size.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/ScanRecords.h"
#include "platform/FileSystem.h"

namespace kelvane::Reclaim {

struct Measure {
    std::int64_t freed = 0;
    bool estimated = false;
    // Blocks held by something else too: in no figure of their own.
    std::vector<SharedBlocks> shared;
    // Their bytes, all of them.
    std::int64_t sharedBytes = 0;
};

// One regular file, not through a link; `values` are its lstat values. Nothing when its
// allocated size says all: a file system that neither shares nor compresses, a file that
// cannot be opened or mapped, or one whose blocks are all its own and plain.
std::optional<Measure> measureFile(const std::string& path, const platform::EntryValues& values);

// The shared blocks an item keeps: all of them, or none past maxSharedBlocks (a set's sum then
// counts them as staying).
std::vector<SharedBlocks> keptBlocks(std::vector<SharedBlocks> shared);

// Records the measure (or the allocated size) on an item found as `values`.
void measureItem(ScanItem& item, const platform::EntryValues& values);

// The files of one item summed: blocks two of its files share count once, as the item takes
// them all.
class Tally {
  public:
    void add(Measure measure);
    void add(std::int64_t allocated) { plain_ += allocated; }
    void merge(Tally&& other);
    Measure total() const;

  private:
    std::int64_t plain_ = 0;
    std::int64_t sharedBytes_ = 0;
    bool estimated_ = false;
    std::map<SharedBlocks, int> shared_;
};

}  // namespace kelvane::Reclaim
