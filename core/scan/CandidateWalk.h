#pragma once

// The walk the large file and duplicate scans share: one folder on every core, within a budget
// of entries counted across the workers, with progress every so many entries, Syncthing
// folders left out, and each regular file handed to the scan with the worker that met it.
// Each scan decides what to keep; the walk says which files lie where no scan may take from.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "files/SafetyPolicy.h"
#include "platform/DirectoryWalker.h"

namespace kelvane {

class CandidateWalk {
  public:
    CandidateWalk(std::string root, const std::vector<std::string>& ignoreList);

    struct Budget {
        std::int64_t entries = 0;  // entries visited, folders included
        int progressEvery = 500;
        // Checked before each entry: a scan whose results are full stops the walk (truncated).
        std::function<bool()> resultsFull;
    };
    struct Outcome {
        std::int64_t scanned = 0;
        bool truncated = false;
        bool cancelled = false;
        bool unreadableRoot = false;
    };
    using File = std::function<void(const platform::WalkEntry& entry, unsigned worker)>;

    // Folders that cannot be read are counted in `unreadableFolders`.
    Outcome run(const Budget& budget, const std::function<void(std::int64_t)>& progress,
                std::stop_token stop, std::int64_t& unreadableFolders, const File& file) const;

    // How many workers run, so a scan can keep one list per worker and merge them after.
    unsigned workers() const { return workers_; }
    // A protected place or a folder of the ignore list: no scan offers it.
    bool isProtected(const platform::WalkEntry& entry) const;

  private:
    std::string root_;
    std::string resolvedRoot_;
    ProtectedPlaces places_;
    ExpandedIgnoreList ignored_;
    unsigned workers_;
};

}  // namespace kelvane
