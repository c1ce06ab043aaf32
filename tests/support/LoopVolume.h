#pragma once

// A small btrfs or XFS file system in an image file, loop-mounted over a fresh temporary
// folder for one test: where files share blocks and btrfs compresses them. Making and mounting
// one needs root and the file systems' tools; `ready()` says whether it worked, and `why()`
// gives the reason to skip otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "TempTree.h"

namespace kelvane::fixture {

class LoopVolume {
  public:
    enum class Kind { btrfs, xfs };
    explicit LoopVolume(Kind kind, const std::string& size = "512M");
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    // The mounted file system's root.
    const std::string& root() const { return mountPoint_; }
    std::string path(const std::string& relative) const { return mountPoint_ + "/" + relative; }

    // Runs one of the file system's own tools; false (with why()) when it fails.
    bool run(const std::vector<std::string>& argv);
    // The bytes the file system has in use, once everything written or removed is on the disk.
    std::int64_t usedBytes() const;
    // Writes out what was written, so that it has its place on the disk.
    void settle() const { usedBytes(); }

  private:
    TempTree images_;
    std::string mountPoint_;
    bool mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

// Data that compresses about three to one, the same for the same seed.
std::string halfCompressible(std::size_t bytes, unsigned seed);
// Data that does not compress.
std::string incompressible(std::size_t bytes, unsigned seed);
void writeBytes(const std::string& path, const std::string& bytes);
// A copy that shares every block of `from` (FICLONE); false when the file system refuses.
bool reflink(const std::string& from, const std::string& to);
std::string sha256Of(const std::string& path);

}  // namespace kelvane::fixture
