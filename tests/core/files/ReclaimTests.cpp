// What removing an item gives back, checked against what the disk gains when it goes: on btrfs
// and XFS volumes made for the test, where copies share blocks, snapshots hold them, and btrfs
// compresses them. And copies made to share their storage in place.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "LoopVolume.h"
#include "TempTree.h"
#include "files/FileTools.h"
#include "files/Reclaim.h"
#include "files/StorageShare.h"
#include "platform/FileSystem.h"
#include "scan/CleanScanner.h"
#include "scan/DuplicateScan.h"

using namespace kelvane;
using fixture::LoopVolume;

namespace {

constexpr std::size_t MiB = 1024 * 1024;

// Within 2% of what the disk gained, with 256 KiB for the metadata a removal frees too.
void expectNear(std::int64_t figure, std::int64_t gained, const std::string& what) {
    const auto slack = std::max<std::int64_t>(std::max(figure, gained) / 50, 256 * 1024);
    EXPECT_LE(std::llabs(figure - gained), slack)
        << what << ": Kelvane says " << figure << ", the disk gained " << gained;
}

ScanItem itemFor(const std::string& path) {
    const auto values = platform::entryValues(path, false);
    EXPECT_TRUE(values) << path;
    ScanItem item{path,
                  values ? values->allocatedSize : 0,
                  values ? values->modified : Date{},
                  duplicatesRuleID,
                  RuleGroup::system,
                  ScanItem::Kind::file};
    if (values) {
        item.remember(*values);
        Reclaim::measureItem(item, *values);
    }
    return item;
}

struct Figure {
    std::int64_t bytes = 0;
    bool estimated = false;
};

struct Case {
    const char* name;
    LoopVolume::Kind kind;
    // Builds the files on the volume and says what Kelvane's figure is for the items it names.
    std::function<Figure(LoopVolume&, std::vector<std::string>& removed)> build;
    bool estimated;
};

Figure summaryOf(LoopVolume& volume, const std::string& path) {
    volume.settle();
    const auto summary = FileTools::summarize(path);
    return {summary.reclaimableSize, summary.reclaimableEstimated};
}

}  // namespace

TEST(Reclaim, TheFigureIsWhatTheDiskGainsWhenTheItemsGo) {
    const Case cases[] = {
        {"a file of its own", LoopVolume::Kind::btrfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             fixture::writeBytes(v.path("own"), fixture::incompressible(24 * MiB, 1));
             removed = {v.path("own")};
             return summaryOf(v, v.path("own"));
         },
         false},
        {"a reflinked copy", LoopVolume::Kind::btrfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             fixture::writeBytes(v.path("original"), fixture::incompressible(24 * MiB, 2));
             EXPECT_TRUE(fixture::reflink(v.path("original"), v.path("copy")));
             removed = {v.path("copy")};
             return summaryOf(v, v.path("copy"));
         },
         false},
        {"a cache folder kept by a snapshot", LoopVolume::Kind::btrfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             EXPECT_TRUE(v.run({"btrfs", "-q", "subvolume", "create", v.path("home")}));
             std::filesystem::create_directories(v.path("home/cache/a"));
             for (int i = 0; i < 4; ++i) {
                 fixture::writeBytes(v.path("home/cache/a/f" + std::to_string(i)),
                                     fixture::incompressible(6 * MiB, 10 + i));
             }
             EXPECT_TRUE(v.run({"btrfs", "-q", "subvolume", "snapshot", "-r", v.path("home"),
                                v.path("snapshot")}));
             removed = {v.path("home/cache")};
             return summaryOf(v, v.path("home/cache"));
         },
         false},
        {"a file on a compressed subvolume", LoopVolume::Kind::btrfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             EXPECT_TRUE(v.run({"btrfs", "-q", "subvolume", "create", v.path("packed")}));
             EXPECT_TRUE(
                 v.run({"btrfs", "property", "set", v.path("packed"), "compression", "zstd"}));
             fixture::writeBytes(v.path("packed/log"), fixture::halfCompressible(32 * MiB, 3));
             removed = {v.path("packed/log")};
             return summaryOf(v, v.path("packed/log"));
         },
         true},
        {"two copies that share only with each other", LoopVolume::Kind::btrfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             fixture::writeBytes(v.path("b"), fixture::incompressible(16 * MiB, 4));
             EXPECT_TRUE(fixture::reflink(v.path("b"), v.path("c")));
             removed = {v.path("b"), v.path("c")};
             v.settle();
             const auto b = itemFor(v.path("b"));
             const auto c = itemFor(v.path("c"));
             EXPECT_EQ(b.freed(), 0);  // each alone frees nothing
             const auto both = freedBy({&b, &c});
             return Figure{both.bytes, both.estimated};
         },
         true},
        {"a reflinked copy on XFS", LoopVolume::Kind::xfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             fixture::writeBytes(v.path("original"), fixture::incompressible(24 * MiB, 5));
             EXPECT_TRUE(fixture::reflink(v.path("original"), v.path("copy")));
             removed = {v.path("copy")};
             return summaryOf(v, v.path("copy"));
         },
         false},
        {"a file of its own on XFS", LoopVolume::Kind::xfs,
         [](LoopVolume& v, std::vector<std::string>& removed) {
             fixture::writeBytes(v.path("own"), fixture::incompressible(24 * MiB, 6));
             removed = {v.path("own")};
             return summaryOf(v, v.path("own"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopVolume volume(c.kind);
        if (!volume.ready()) {
            GTEST_SKIP() << volume.why();
        }
        std::vector<std::string> removed;
        const auto figure = c.build(volume, removed);
        EXPECT_EQ(figure.estimated, c.estimated);
        const auto before = volume.usedBytes();
        for (const auto& path : removed) {
            std::filesystem::remove_all(path);
        }
        const auto gained = before - volume.usedBytes();
        expectNear(figure.bytes, gained, c.name);
    }
}

TEST(Reclaim, ASetCountsBlocksOnlyItsOwnItemsShareOnce) {
    const auto item = [](std::int64_t own, std::vector<SharedBlocks> shared) {
        ScanItem i;
        i.size = 100;
        i.reclaimable = own;
        i.sharedBlocks = std::move(shared);
        return i;
    };
    const SharedBlocks x{1, 4096, 50};
    const SharedBlocks y{1, 8192, 30};
    const auto a = item(10, {x});
    const auto b = item(20, {x, y});
    const auto kept = item(0, {y});
    struct Row {
        const char* what;
        std::vector<const ScanItem*> removed;
        std::vector<const ScanItem*> kept;
        std::int64_t bytes;
        bool estimated;
    };
    const Row rows[] = {
        {"each alone", {&a}, {}, 10, false},
        {"x held by both removed items counts once", {&a, &b}, {}, 10 + 20 + 50, true},
        {"y stays with the kept item", {&a, &b}, {&kept}, 10 + 20 + 50, true},
        {"nothing shared in the set", {&b}, {&kept}, 20, false},
    };
    for (const auto& row : rows) {
        const auto space = freedBy(row.removed, row.kept);
        EXPECT_EQ(space.bytes, row.bytes) << row.what;
        EXPECT_EQ(space.estimated, row.estimated) << row.what;
    }
    ScanItem unmeasured;
    unmeasured.size = 700;
    EXPECT_EQ(freedBy({&unmeasured}).bytes, 700);
}

namespace {

struct Stamp {
    std::string digest;
    struct stat st {};
};

Stamp stampOf(const std::string& path) {
    Stamp stamp{fixture::sha256Of(path), {}};
    ::lstat(path.c_str(), &stamp.st);
    return stamp;
}

void expectUntouched(const Stamp& before, const std::string& path) {
    const auto after = stampOf(path);
    EXPECT_EQ(after.digest, before.digest) << path;
    EXPECT_EQ(after.st.st_ino, before.st.st_ino) << path;
    EXPECT_EQ(after.st.st_mode, before.st.st_mode) << path;
    EXPECT_EQ(after.st.st_uid, before.st.st_uid) << path;
    EXPECT_EQ(after.st.st_mtim.tv_sec, before.st.st_mtim.tv_sec) << path;
    EXPECT_EQ(after.st.st_mtim.tv_nsec, before.st.st_mtim.tv_nsec) << path;
    EXPECT_EQ(after.st.st_atim.tv_sec, before.st.st_atim.tv_sec) << path;
}

DuplicateScan duplicatesIn(const std::string& root) {
    return CleanScanner(SafetyPolicy{}, 100, 100)
        .scanDuplicates(root, 1024 * 1024, {}, 10'000, {}, {});
}

}  // namespace

TEST(StorageShare, CopiesShareTheirStorageAndNoByteOrDateChanges) {
    for (const auto kind : {LoopVolume::Kind::btrfs, LoopVolume::Kind::xfs}) {
        LoopVolume volume(kind);
        if (!volume.ready()) {
            GTEST_SKIP() << volume.why();
        }
        const auto data = fixture::incompressible(12 * MiB + 1234, 7);  // not block-aligned
        std::vector<std::string> paths;
        for (const auto* name : {"one", "two", "three"}) {
            paths.push_back(volume.path(name));
            fixture::writeBytes(paths.back(), data);
        }
        ::chmod(paths[1].c_str(), 0600);
        std::vector<Stamp> stamps;
        for (const auto& path : paths) {
            stamps.push_back(stampOf(path));
        }
        const auto scan = duplicatesIn(volume.root());
        ASSERT_EQ(scan.groups.size(), 1u);
        const auto& group = scan.groups.front();
        EXPECT_FALSE(group.sharesStorage());
        const auto before = volume.usedBytes();
        const std::vector<ScanItem> copies(group.files.begin() + 1, group.files.end());
        const auto outcome = StorageShare::share(group.files.front(), copies, {});
        EXPECT_EQ(outcome.sharedCopies, 2);
        EXPECT_TRUE(outcome.stayed.empty());
        const auto gained = before - volume.usedBytes();
        expectNear(outcome.freed, gained, "shared");
        expectNear(group.reclaimableBytes(), gained, "offered");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            expectUntouched(stamps[i], paths[i]);
        }
        const auto again = duplicatesIn(volume.root());
        ASSERT_EQ(again.groups.size(), 1u);
        EXPECT_TRUE(again.groups.front().sharesStorage());
        EXPECT_EQ(again.groups.front().reclaimableBytes(), 0);
    }
}

TEST(StorageShare, ACopyThatIsNotWhatTheScanFoundStaysAsItIs) {
    LoopVolume volume(LoopVolume::Kind::btrfs);
    if (!volume.ready()) {
        GTEST_SKIP() << volume.why();
    }
    fixture::TempTree elsewhere;  // the home folder's file system
    struct Row {
        const char* what;
        // Changes the copy (at `path`) after the scan; may return another path to share.
        std::function<void(const std::string& path)> meddle;
        const char* reason;
    };
    const Row rows[] = {
        {"its bytes were changed and its date put back",
         [](const std::string& path) {
             struct stat st {};
             ::stat(path.c_str(), &st);
             std::string bytes = fixture::incompressible(4 * MiB, 8);
             bytes[3 * MiB] ^= 1;
             fixture::writeBytes(path, bytes);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
         },
         "Its bytes differ from the copy that stays now."},
        {"another file was put at its place",
         [](const std::string& path) {
             fixture::writeBytes(path + ".new", fixture::incompressible(4 * MiB, 8));
             std::filesystem::rename(path + ".new", path);
         },
         "Another file is at its place now."},
        {"it was given to another user",
         [](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0); },
         "It belongs to another user."},
        {"it was given a second name",
         [](const std::string& path) { std::filesystem::create_hard_link(path, path + ".second"); },
         "It has another name."},
        {"it was replaced by a link to a file elsewhere",
         [&](const std::string& path) {
             const auto outside = elsewhere.path("target");
             fixture::writeBytes(outside, fixture::incompressible(4 * MiB, 8));
             std::filesystem::remove(path);
             std::filesystem::create_symlink(outside, path);
         },
         "Another file is at its place now."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(volume.path("set"));
        std::filesystem::create_directories(volume.path("set"));
        const auto keeper = volume.path("set/keep");
        const auto copy = volume.path("set/copy");
        fixture::writeBytes(keeper, fixture::incompressible(4 * MiB, 8));
        fixture::writeBytes(copy, fixture::incompressible(4 * MiB, 8));
        const auto keeperItem = itemFor(keeper);
        const auto copyItem = itemFor(copy);
        row.meddle(copy);
        const auto keeperStamp = stampOf(keeper);
        const auto copyStamp = stampOf(copy);
        const auto outcome = StorageShare::share(keeperItem, {copyItem}, {});
        EXPECT_EQ(outcome.sharedCopies, 0);
        EXPECT_EQ(outcome.freed, 0);
        ASSERT_EQ(outcome.stayed.size(), 1u);
        EXPECT_EQ(outcome.stayed.front().second, row.reason);
        expectUntouched(keeperStamp, keeper);
        expectUntouched(copyStamp, copy);
    }
}

TEST(StorageShare, CopiesOnTwoFileSystemsStayWithTheReason) {
    LoopVolume volume(LoopVolume::Kind::xfs);
    if (!volume.ready()) {
        GTEST_SKIP() << volume.why();
    }
    fixture::TempTree home;
    const auto data = fixture::incompressible(2 * MiB, 9);
    fixture::writeBytes(volume.path("keep"), data);
    fixture::writeBytes(home.path("copy"), data);
    const auto outcome =
        StorageShare::share(itemFor(volume.path("keep")), {itemFor(home.path("copy"))}, {});
    ASSERT_EQ(outcome.stayed.size(), 1u);
    EXPECT_EQ(outcome.stayed.front().second,
              "It is on another file system than the copy that stays.");
    EXPECT_EQ(fixture::sha256Of(home.path("copy")), fixture::sha256Of(volume.path("keep")));
}
