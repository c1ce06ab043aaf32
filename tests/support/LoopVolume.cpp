#include "LoopVolume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/Command.h"
#include "platform/Descriptor.h"
#include "platform/Sha256.h"

namespace kelvane::fixture {

LoopVolume::LoopVolume(Kind kind, const std::string& size) {
    if (::geteuid() != 0) {
        why_ = "mounting a file system image needs root";
        return;
    }
    const auto image = images_.path("volume.img");
    mountPoint_ = images_.folder("mounted");
    if (!run({"truncate", "-s", size, image})) {
        return;
    }
    const bool made = kind == Kind::btrfs ? run({"mkfs.btrfs", "-q", "-f", image})
                                          : run({"mkfs.xfs", "-q", "-f", "-m", "reflink=1", image});
    if (!made || !run({"mount", "-o", "loop", image, mountPoint_})) {
        return;
    }
    mounted_ = true;
    ready_ = true;
}

LoopVolume::~LoopVolume() {
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

bool LoopVolume::run(const std::vector<std::string>& argv) {
    const auto result = platform::runCommand(argv);
    if (result.started && result.exitStatus == 0) {
        return true;
    }
    why_ = argv.front() + (result.started ? " failed: " + result.output : " is not installed");
    return false;
}

std::int64_t LoopVolume::usedBytes() const {
    const platform::Descriptor fd(::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Freezing writes everything out and lets XFS finish freeing what removed files held, which
    // it otherwise does a little later in the background.
    ::syncfs(fd.fd());
    if (::ioctl(fd.fd(), FIFREEZE, 0) == 0) {
        ::ioctl(fd.fd(), FITHAW, 0);
    }
    struct statvfs info {};
    if (::fstatvfs(fd.fd(), &info) != 0) {
        throw std::runtime_error("statvfs failed on " + mountPoint_);
    }
    return static_cast<std::int64_t>((info.f_blocks - info.f_bfree) * info.f_frsize);
}

std::string halfCompressible(std::size_t bytes, unsigned seed) {
    // Words of a small vocabulary, as in a log: what btrfs finds worth compressing.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> length(3, 9);
    std::vector<std::string> words(2000);
    for (auto& word : words) {
        word.resize(static_cast<std::size_t>(length(random)));
        for (auto& c : word) {
            c = static_cast<char>('a' + letter(random));
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string data;
    data.reserve(bytes + 16);
    while (data.size() < bytes) {
        data += words[pick(random)];
        data += ' ';
    }
    data.resize(bytes);
    return data;
}

std::string incompressible(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    for (auto& c : data) {
        c = static_cast<char>(random() & 0xff);
    }
    return data;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("could not write " + path);
    }
}

bool reflink(const std::string& from, const std::string& to) {
    const platform::Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const platform::Descriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return source && target && ::ioctl(target.fd(), FICLONE, source.fd()) == 0;
}

std::string sha256Of(const std::string& path) {
    return platform::sha256OfFile(path, 1 << 20).value_or("");
}

}  // namespace kelvane::fixture
