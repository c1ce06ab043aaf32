/*
 * Tests scanLargeFiles, and once scanDuplicates, on TempTree folders. The scanLarge helper builds
 * a scanner with a result limit, turns an optional progress vector into the count callback, and
 * passes the root, minimum size, age in days, ignore list, entry budget and stop token. The tests
 * cover the threshold on allocated size, largest-first order, counting of walked entries, both
 * budgets with their limitNote text, the age filter, policy refusals, cancellation and folders
 * holding a .stfolder marker.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempTree.h"
#include "files/FileTools.h"
#include "model/Format.h"
#include "scan/CleanScanner.h"

using namespace kelvane;
using kelvane::fixture::TempTree;

namespace {

// A null progress pointer leaves the callback empty, so the scanner gets no callback at all.
LargeFileScan scanLarge(const std::string& root, std::int64_t minSize, int olderThanDays = 0,
                        std::int64_t fileLimit = 400'000, int resultLimit = 2000,
                        std::vector<std::string> ignore = {},
                        std::vector<std::int64_t>* progress = nullptr, std::stop_token stop = {}) {
    CleanScanner scanner{SafetyPolicy{}, 8000, resultLimit};
    CleanScanner::CountCallback callback;
    if (progress) {
        callback = [progress](std::int64_t n) { progress->push_back(n); };
    }
    return scanner.scanLargeFiles(root, minSize, olderThanDays, ignore, fileLimit, callback, stop);
}

std::vector<std::string> names(const LargeFileScan& scan) {
    std::vector<std::string> out;
    for (const auto& item : scan.items) {
        out.push_back(item.name());
    }
    return out;
}

}  // namespace

// The threshold is exactly the hidden file's allocated size, so both it and big.bin pass, with
// hidden files included. The package is never entered, and the link is not offered. A single
// progress report arrives with the final count of 6. Raising the threshold by one byte drops the
// hidden file.
TEST(LargeFiles, ThresholdByAllocatedSizeLargestFirst) {
    TempTree tree;
    tree.file("a/big.bin", 400'000);
    tree.file("a/.hidden-big.bin", 300'000);
    tree.file("a/small.bin", 1000);
    tree.package("a/Tool.app", 500'000);  // never entered
    tree.link("a/link.bin", "big.bin");
    const auto minSize = FileTools::allocatedSize(tree.path("a/.hidden-big.bin"));
    std::vector<std::int64_t> progress;
    const auto scan = scanLarge(tree.root(), minSize, 0, 400'000, 2000, {}, &progress);
    EXPECT_EQ(names(scan), (std::vector<std::string>{"big.bin", ".hidden-big.bin"}));
    EXPECT_EQ(scan.items[0].ruleID, "large-files");
    EXPECT_EQ(scan.totalBytes(), scan.items[0].size + scan.items[1].size);
    EXPECT_EQ(scan.scannedFiles, 6);  // a, four entries in it, and the package itself
    EXPECT_EQ(progress, std::vector<std::int64_t>{6});
    EXPECT_FALSE(scan.cancelled || scan.truncated);

    EXPECT_EQ(names(scanLarge(tree.root(), minSize + 1)), std::vector<std::string>{"big.bin"});
}

// truncate makes a 50 MB file with little actually allocated, so it stays under the 1 MB
// threshold.
TEST(LargeFiles, SparseFilesCountByAllocatedSize) {
    TempTree tree;
    const auto sparse = tree.file("sparse.img", 0);
    ASSERT_EQ(::truncate(sparse.c_str(), 50'000'000), 0);
    EXPECT_TRUE(scanLarge(tree.root(), 1'000'000).items.empty());
}

// A regular file or a missing path as root walks nothing and sends no progress.
TEST(LargeFiles, RootThatIsNoFolder) {
    TempTree tree;
    tree.file("plain", 10);
    for (const auto& root : {tree.path("plain"), tree.path("missing")}) {
        std::vector<std::int64_t> progress;
        const auto scan = scanLarge(root, 1, 0, 400'000, 2000, {}, &progress);
        EXPECT_TRUE(scan.items.empty());
        EXPECT_EQ(scan.scannedFiles, 0);
        EXPECT_TRUE(progress.empty());
    }
}

// With 1100 files and a budget of 1000, the 1000th entry is counted but not examined, giving 999
// items. Both truncated and budgetReached are set, but moreCount is 0 because no known match was
// left out. Progress arrives every 400 entries plus once at the stop.
TEST(LargeFiles, FileBudgetCountsButDoesNotExamineTheLastEntry) {
    TempTree tree;
    for (int i = 0; i < 1100; ++i) {
        tree.file("f" + std::to_string(i), 10);
    }
    std::vector<std::int64_t> progress;
    const auto scan = scanLarge(tree.root(), 1, 0, 1000, 2000, {}, &progress);
    EXPECT_EQ(scan.scannedFiles, 1000);
    EXPECT_EQ(scan.items.size(), 999u);
    EXPECT_TRUE(scan.truncated);
    EXPECT_TRUE(scan.budgetReached);
    EXPECT_EQ(scan.moreCount, 0);
    EXPECT_EQ(scan.limitNote(), "The scan stopped at its limit after " + Format::fileCount(1000) +
                                    ", so it may have missed some. Choose a smaller folder for a "
                                    "complete list.");
    EXPECT_FALSE(scan.cancelled);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{400, 800, 1000}));
}

// With a result limit of 2, the two largest files are kept: f4 at 50000 and f3 at 40000. The other
// three are counted in moreCount, and limitNote changes wording once the listed items are cleared.
TEST(LargeFiles, ResultBudgetKeepsTheLargestAndCountsTheRest) {
    TempTree tree;
    for (int i = 0; i < 5; ++i) {
        tree.file("f" + std::to_string(i), 10'000 * (i + 1));
    }
    auto scan = scanLarge(tree.root(), 1, 0, 400'000, 2);
    ASSERT_EQ(scan.items.size(), 2u);
    EXPECT_EQ(scan.items[0].path, tree.path("f4"));
    EXPECT_EQ(scan.items[1].path, tree.path("f3"));
    EXPECT_TRUE(scan.truncated);
    EXPECT_FALSE(scan.budgetReached);
    // What the list leaves out is counted and said, also once the listed ones are cleaned.
    EXPECT_EQ(scan.moreCount, 3);
    EXPECT_EQ(scan.limitNote(), "Showing the largest 2 of 5 items; clean these, then scan again.");
    scan.items.clear();
    EXPECT_EQ(scan.limitNote(),
              "The listed files are cleaned; 3 more over the size were left out "
              "of the list. Scan again to see them.");
}

// Only the 31-day file passes a 30-day minimum, and an age of 0 keeps both files.
TEST(LargeFiles, AgeFilter) {
    TempTree tree;
    tree.file("old.bin", 10'000, 31);
    tree.file("new.bin", 10'000, 1);
    EXPECT_EQ(names(scanLarge(tree.root(), 1, 30)), std::vector<std::string>{"old.bin"});
    EXPECT_EQ(scanLarge(tree.root(), 1, 0).items.size(), 2u);
}

// The ignored folder, given with a trailing slash, the .git file and the .sparseimage are all
// walked and counted in scannedFiles, yet only ok.bin is offered.
TEST(LargeFiles, ProtectedAndIgnoredFilesAreWalkedButNotOffered) {
    TempTree tree;
    tree.file("keep/a.bin", 10'000);
    tree.file("repo/.git/pack.bin", 10'000);
    tree.file("disk.sparseimage", 10'000);
    tree.file("ok.bin", 10'000);
    const auto scan = scanLarge(tree.root(), 1, 0, 400'000, 2000, {tree.path("keep") + "/"});
    EXPECT_EQ(names(scan), std::vector<std::string>{"ok.bin"});
    EXPECT_EQ(scan.scannedFiles, 7);
}

// The stop is requested before the call, so nothing is walked, the run is cancelled, and it is not
// marked truncated.
TEST(LargeFiles, CancelledKeepsWhatWasFound) {
    TempTree tree;
    for (int i = 0; i < 10; ++i) {
        tree.file("f" + std::to_string(i), 10'000);
    }
    std::stop_source stop;
    stop.request_stop();
    const auto scan = scanLarge(tree.root(), 1, 0, 400'000, 2000, {}, nullptr, stop.get_token());
    EXPECT_TRUE(scan.cancelled);
    EXPECT_FALSE(scan.truncated);
    EXPECT_EQ(scan.scannedFiles, 0);
}

// phone-sync holds the marker, so the large scan offers only film.mkv. The duplicate scan finds no
// group even after the video is copied outside, because the original inside the synced folder is
// never read.
TEST(LargeFilesSync, AFolderHoldingSyncthingsMarkerIsNeverEntered) {
    fixture::TempTree tree;
    tree.file("media/film.mkv", 2 << 20);
    tree.file("media/phone-sync/video.mp4", 2 << 20);
    tree.folder("media/phone-sync/.stfolder");
    CleanScanner scanner{SafetyPolicy{}, 100, 100};
    const auto large = scanner.scanLargeFiles(tree.path("media"), 1 << 20, 0, {}, 10'000);
    ASSERT_EQ(large.items.size(), 1u);
    EXPECT_EQ(large.items[0].path, tree.path("media/film.mkv"));
    std::filesystem::copy_file(tree.path("media/phone-sync/video.mp4"),
                               tree.path("media/video-copy.mp4"));
    EXPECT_TRUE(scanner.scanDuplicates(tree.path("media"), 1 << 20, {}, 10'000).groups.empty());
}
