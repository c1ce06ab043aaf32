// The quarantine against what happens around it: folders swapped for links mid-clean, files
// appearing where a restore puts things, kills between a move and its journal line, folders
// replaced by links before a restore, and Kelvane's own folder offered to itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "HomeTest.h"
#include "ScratchMount.h"
#include "TempTree.h"
#include "WholeBatches.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "files/SafetyPolicy.h"
#include "platform/DirectoryWalker.h"
#include "platform/OpenFolder.h"
#include "quarantine/QuarantineJournal.h"
#include "quarantine/QuarantineStore.h"
#include "scan/CleanScanner.h"

using namespace kelvane;
using kelvane::fixture::TempTree;

namespace {

// Reads a whole file as raw bytes, so the tests can compare exact contents.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the parent folders first, so callers can write at any depth of the tree.
void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Describes the path as it stands on disk now, the way a scan would. The kind is picked as folder
// or file from what is there.
ScanItem itemAt(const std::string& path, std::string rule = "none") {
    return ScanItem{path,
                    FileTools::allocatedSize(path),
                    FileTools::modificationDate(path),
                    std::move(rule),
                    RuleGroup::system,
                    FileTools::isDirectory(path) ? ScanItem::Kind::folder : ScanItem::Kind::file};
}

// Each test gets a store over the quarantine directory of its own test home. The store is built
// after HomeTest::SetUp so that AppPaths already points into that home.
class QuarantineAttack : public fixture::HomeTest {
  protected:
    void SetUp() override {
        HomeTest::SetUp();
        store = QuarantineStore{AppPaths::quarantineDirectory(), 7};
    }

    QuarantineStore store;

    // `count` files "f0"… in `folder` of the tree, each holding `text` and its number, as
    // items to clean.
    std::vector<ScanItem> numberedFiles(const std::string& folder, int count,
                                        const std::string& text) {
        // Each file's text ends with its number, so a test can tell afterwards which file ended up
        // where.
        std::vector<ScanItem> items;
        for (int i = 0; i < count; ++i) {
            const auto path = tree.path(folder + "/f" + std::to_string(i));
            writeText(path, text + " " + std::to_string(i));
            items.push_back(itemAt(path));
        }
        return items;
    }

    // Collects the original path of every item still listed in any batch. A file is then either
    // still in place or in this set.
    std::set<std::string> listedPaths() const {
        std::set<std::string> listed;
        for (const auto& batch : fixture::wholeBatches(store)) {
            for (const auto& entry : batch.remainingItems()) {
                listed.insert(entry.originalPath);
            }
        }
        return listed;
    }
};

}  // namespace

// Documents holds 150 files that must never move. For each judging mode, 150 junk files sit in
// junk/dir, and decoy is a link to Documents that a thread keeps swapping with dir during the
// clean.
TEST_F(QuarantineAttack, AFolderSwappedForALinkNeverMovesWhatIsBehindTheLink) {
    constexpr int count = 150;
    for (int i = 0; i < count; ++i) {
        writeText(tree.path("Documents/f" + std::to_string(i)), "precious " + std::to_string(i));
    }
    for (const bool byRule : {true, false}) {
        SCOPED_TRACE(byRule ? "judged by a rule" : "judged by the fixed checks");
        const std::string junk = byRule ? "junk-rule" : "junk-fixed";
        std::vector<ScanItem> items;
        for (int i = 0; i < count; ++i) {
            const auto path = tree.path(junk + "/dir/f" + std::to_string(i));
            writeText(path, "junk " + std::to_string(i));
            items.push_back(itemAt(path, byRule ? "junk" : "none"));
        }
        const auto dir = tree.path(junk + "/dir");
        const auto decoy = tree.link(junk + "/decoy", tree.path("Documents"));
        CleanRule rule;
        rule.id = "junk";
        rule.name = "Junk";
        rule.path = "~/" + junk;

        // The attacker swaps the folder and the link as fast as it can, all through the clean.
        std::atomic<bool> done{false};
        // Counts the swaps that succeeded. Zero swaps would mean the clean never saw the race.
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (!done) {
                // RENAME_EXCHANGE swaps both names in one step, so at any moment dir is either the
                // real folder or a link to Documents.
                if (::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) ==
                    0) {
                    ++swaps;
                }
            }
        });
        try {
            store.quarantine(items,
                             byRule ? std::vector<CleanRule>{rule} : std::vector<CleanRule>{}, {},
                             "swapped");
        } catch (const QuarantineError&) {
            // Everything refused is a fine outcome too.
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        done = true;
        swapper.join();
        EXPECT_GT(swaps.load(), 0);
        // If the thread stopped with the names exchanged, they are swapped back so that dir is the
        // real folder for the checks below.
        if (FileTools::isSymbolicLink(dir)) {
            ::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
        }

        // Every junk file must either still be in place or be listed in a batch, so nothing was
        // lost while the names kept changing.
        const auto listed = listedPaths();
        for (int i = 0; i < count; ++i) {
            const auto path = dir + "/f" + std::to_string(i);
            EXPECT_TRUE(FileTools::exists(path) || listed.contains(path)) << path;
        }
        // Restoring every batch must bring each junk file back into the real folder with its own
        // text.
        EXPECT_TRUE(store.restore(std::nullopt).failed.empty());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(contents(dir + "/f" + std::to_string(i)), "junk " + std::to_string(i));
        }
    }
    // Nothing behind the link ever moved, and nothing landed beside it.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(contents(tree.path("Documents/f" + std::to_string(i))),
                  "precious " + std::to_string(i));
    }
    // The count of 150 shows that no restored or moved file landed inside Documents.
    EXPECT_EQ(FileTools::fileCount(tree.path("Documents")), count);
}

TEST_F(QuarantineAttack, AFolderMovedInTheMiddleOfACleanKeepsTheRestWhereTheyAre) {
    // Items of one folder move in groups; the folder moved away and replaced by a link to
    // somewhere precious while a group waits sends nothing there, and every item taken was
    // taken from the place its record names.
    constexpr int count = 100;
    const auto items = numberedFiles("a/dir", count, "junk");
    tree.folder("Documents");
    const auto dir = tree.path("a/dir");
    QuarantineReport report;
    // The progress callback runs during the clean. When 70 items are done, the folder is moved to
    // a/moved and a link to Documents takes its place; the isSymbolicLink check keeps this from
    // happening twice.
    const auto batch =
        store.quarantine(items, {}, {}, "n", {}, &report, [&](const QuarantineProgress& progress) {
            if (progress.done == 70 && !FileTools::isSymbolicLink(dir)) {
                std::filesystem::rename(dir, tree.path("a/moved"));
                tree.link("a/dir", tree.path("Documents"));
            }
        });
    EXPECT_EQ(FileTools::fileCount(tree.path("Documents")), 0);
    ASSERT_FALSE(batch.items.empty());
    // Fewer than 70 taken means the group in flight when the callback ran was refused, not moved
    // through the link.
    EXPECT_LT(batch.items.size(), static_cast<std::size_t>(70));
    EXPECT_EQ(batch.items.size() + report.refused.size(), static_cast<std::size_t>(count));
    // Every refused item is one of the files left in a/moved, so refused items were truly left
    // where they were.
    EXPECT_EQ(FileTools::fileCount(tree.path("a/moved")), static_cast<int>(report.refused.size()));
    for (const auto& refused : report.refused) {
        EXPECT_NE(refused.reason.find("moved"), std::string::npos) << refused.reason;
    }
}

// The journal records an entry and the source's device and inode before the move. Each case stops
// the process at a different point. Repair then uses that identity to tell a renamed original,
// which must be kept, from a copy, which is kept only if its copied line was written.
TEST_F(QuarantineAttack, AKilledMoveIsToldFromACutShortCopyByItsIdentity) {
    struct Case {
        const char* what;
        bool renamed;          // the payload item is the source itself (same identity)
        bool copiedLine;       // a copy whose "copied" line was written
        bool originalStays;    // something stands at the original path afterwards
        bool listed;           // the batch lists the item
        bool keptAfterRepair;  // the payload item survives an operation holding the lock
    };
    // First case: the stored file is the original itself, and something new stands at its path, so
    // it is listed, kept, and restored under another name. Second case: a copy without its copied
    // line beside an untouched source is dropped. Third case: a finished copy whose source is gone
    // is the only copy left, so it is kept and restored to its own path.
    const Case cases[] = {
        {"renamed, killed before its line, the original path made again", true, false, true, true,
         true},
        {"copy cut short, source untouched", false, false, true, false, false},
        {"copy whole, source half removed", false, true, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = "00000000-0000-0000-0000-00000000000" + std::to_string(++n);
        const auto folder = store.batchFolder(id);
        std::filesystem::create_directories(folder + "/payload");
        const auto original = tree.path("src" + std::to_string(n) + "/x");
        writeText(original, "the only copy");
        // Follows the same index-id-name shape that storedName produces.
        const auto stored = folder + "/payload/0-abcdefgh-x";
        {
            // Leaving this block destroys the journal and releases its lock, just as a killed
            // process would.
            QuarantineJournal journal(folder, now(), "died");
            struct stat st {};
            ASSERT_EQ(::lstat(original.c_str(), &st), 0);
            const QuarantineEntry entry{
                "E" + std::to_string(n), original, "0-abcdefgh-x", 13, {}, "r", {}, {}};
            // The identity comes from lstat, so it describes the path itself and not any link
            // target.
            ASSERT_TRUE(journal.intend(entry, platform::FileIdentity{st.st_dev, st.st_ino}));
            if (c.renamed) {
                ASSERT_EQ(::rename(original.c_str(), stored.c_str()), 0);
            } else {
                writeText(stored, "the only copy");
            }
            if (c.copiedLine) {
                ASSERT_TRUE(journal.copied(entry.id));
            }
            if (c.renamed && c.originalStays) {
                writeText(original, "made again by a cache");
            }
            if (!c.originalStays) {
                std::filesystem::remove(original);
            }
        }  // the process "dies": the journal is unlocked
        bool listed = false;
        for (const auto& batch : fixture::wholeBatches(store)) {
            listed = listed || batch.id == id;
        }
        EXPECT_EQ(listed, c.listed);
        // Listing batches happens without the lock, so it must not delete anything, not even the
        // unfinished copy of the second case.
        EXPECT_TRUE(FileTools::exists(stored)) << "a reader removed something";
        // An empty set restores nothing, but the call still takes the lock, and that triggers
        // repair.
        store.restore(std::set<std::string>{});  // takes the lock, and so repairs
        EXPECT_EQ(FileTools::exists(stored), c.keptAfterRepair);
        if (c.listed) {
            EXPECT_EQ(store.restore(std::set<std::string>{id}).restored, 1);
            // In the first case the original path now holds other content, so the restore picks
            // the next free "(restored N)" name.
            const auto back = c.originalStays
                                  ? tree.path("src" + std::to_string(n) + "/x (restored 2)")
                                  : original;
            EXPECT_EQ(contents(back), "the only copy");
        }
        // In the second case the source was never moved, so it still holds its text.
        if (c.originalStays && !c.renamed) {
            EXPECT_EQ(contents(original), "the only copy");
        }
    }
}

// 120 files are quarantined. A thread then keeps creating files at the original names and at the
// "(restored N)" names a restore would choose, while the restore runs.
TEST_F(QuarantineAttack, ARestoreNeverReplacesWhatAppearsMeanwhile) {
    constexpr int count = 120;
    const auto items = numberedFiles("d", count, "old");
    store.quarantine(items, {}, {}, "n");

    // Another program keeps creating files at exactly the names a restore picks.
    std::atomic<bool> done{false};
    std::atomic<int> created{0};
    std::thread creator([&] {
        // Each round also tries the suffix round+3, to reach further names. The cap of 50 rounds
        // ends the thread even if done is never seen.
        for (int round = 0; !done && round < 50; ++round) {
            for (int i = 0; i < count && !done; ++i) {
                const auto base = tree.path("d/f" + std::to_string(i));
                for (const auto& name : {base, base + " (restored 2)",
                                         base + " (restored " + std::to_string(round + 3) + ")"}) {
                    // O_EXCL creates a file only if the name is free, so this thread never
                    // overwrites anything either.
                    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                    if (fd >= 0) {
                        (void)!::write(fd, "new", 3);
                        ::close(fd);
                        ++created;
                    }
                }
            }
        }
    });
    const auto result = store.restore(std::nullopt);
    done = true;
    creator.join();
    EXPECT_EQ(result.restored, count);
    EXPECT_TRUE(result.failed.empty());

    // Every file in d now holds either "new" or one old text. If the "new" count equals the
    // creations, the restore replaced none of them; one copy of each old text means each item came
    // back exactly once.
    int newFiles = 0;
    std::map<std::string, int> old;
    const auto names = platform::listDirectory(tree.path("d")).value_or(std::vector<std::string>{});
    for (const auto& name : names) {
        const auto text = contents(tree.path("d/" + name));
        if (text == "new") {
            ++newFiles;
        } else {
            ++old[text];
        }
    }
    EXPECT_EQ(newFiles, created.load());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(old["old " + std::to_string(i)], 1) << i;
    }
}

TEST_F(QuarantineAttack, ARestoreFollowsOnlyLinksThatWereThereAtTheClean) {
    // A link the user had before the clean (a cache kept on another disk) is followed back.
    tree.folder("elsewhere/cache");
    // This link already existed at the clean, so restoring cache/x goes through it into
    // elsewhere/cache.
    tree.link("cache", tree.path("elsewhere/cache"));
    const auto cached = tree.path("cache/x");
    writeText(cached, "cached");
    const auto a = tree.path("a/dir/f");
    writeText(a, "from a");
    tree.folder("Documents");
    store.quarantine({itemAt(a), itemAt(cached)}, {}, {}, "n");

    // The folder the item came from is replaced by a link to somewhere precious.
    std::filesystem::remove_all(tree.path("a/dir"));
    tree.link("a/dir", tree.path("Documents"));
    auto result = store.restore(std::nullopt);
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(result.failed, std::vector<std::string>{a + " could not be restored."});
    EXPECT_EQ(contents(tree.path("elsewhere/cache/x")), "cached");
    EXPECT_FALSE(FileTools::exists(tree.path("Documents/f")));
    // The refusal reason is stored on the batch item itself, so the item stays listed for a later
    // attempt.
    const auto failure = fixture::wholeBatches(store)[0].items[0].failure;
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("symbolic link"), std::string::npos) << *failure;

    // Once the link is gone the same entry is tried again and its folder made anew.
    std::filesystem::remove(tree.path("a/dir"));
    result = store.restore(std::nullopt);
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(contents(a), "from a");
    EXPECT_FALSE(fixture::wholeBatches(store)[0].items[0].failure.has_value());
}

TEST_F(QuarantineAttack, AFolderSwappedForALinkInTheMiddleOfARestoreTakesNothingThere) {
    // The restore holds each destination folder open for a run of items; the folder replaced
    // by a link to somewhere precious between two items sends nothing there.
    const auto items = numberedFiles("a/dir", 4, "junk");
    tree.folder("Documents");
    const auto batch = store.quarantine(items, {}, {}, "n");
    const auto dir = tree.path("a/dir");
    const auto result =
        store.restore(std::set<std::string>{batch.id}, {}, [&](const QuarantineProgress& progress) {
            if (progress.done == 2 && !FileTools::isSymbolicLink(dir)) {
                std::filesystem::rename(dir, tree.path("a/moved"));
                tree.link("a/dir", tree.path("Documents"));
            }
        });
    // The first two items went back into the real folder, now a/moved, and the last two stay
    // listed for later.
    EXPECT_EQ(result.restored, 2);
    EXPECT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(FileTools::fileCount(tree.path("Documents")), 0);
    EXPECT_EQ(contents(tree.path("a/moved/f0")), "junk 0");
    EXPECT_EQ(listedPaths(), (std::set<std::string>{items[2].path, items[3].path}));
}

// A file standing where the folder was makes the restore fail and records the failure. Once that
// file is removed, the same item is restored.
TEST_F(QuarantineAttack, AFailedRestoreIsTriedAgainUntilItWorks) {
    const auto a = tree.path("p/f");
    writeText(a, "kept");
    store.quarantine({itemAt(a)}, {}, {}, "n");
    std::filesystem::remove_all(tree.path("p"));
    writeText(tree.path("p"), "a file where the folder was");
    EXPECT_EQ(store.restore(std::nullopt).failed.size(), 1u);
    EXPECT_TRUE(fixture::wholeBatches(store)[0].items[0].failure.has_value());
    std::filesystem::remove(tree.path("p"));
    EXPECT_EQ(store.restore(std::nullopt).restored, 1);
    EXPECT_EQ(contents(a), "kept");
}

// Two 2 MiB files with equal contents are used. Only dupB goes to the quarantine, so its stored
// copy in the support directory, under the scanned root, is equal to dupA.
TEST_F(QuarantineAttack, KelvanesOwnFolderIsNeverOfferedNorMoved) {
    // One of a pair of equal files goes to the quarantine; the other stays.
    const auto kept = tree.file("dupA.bin", 2 << 20);
    const auto moved = tree.file("dupB.bin", 2 << 20);
    ASSERT_EQ(contents(kept), contents(moved));
    const auto batch = store.quarantine({itemAt(moved)}, {}, {}, "n");

    CleanScanner scanner;
    scanner.largeFileLimit = 100;
    // With a 1 MiB minimum only dupA is reported, and no duplicate group forms even though the
    // stored copy matches it. Both show the scans skip the support directory.
    const auto large = scanner.scanLargeFiles(tree.root(), 1 << 20, 0, {}, 100'000);
    for (const auto& item : large.items) {
        EXPECT_FALSE(SafetyPolicy::contains(item.path, AppPaths::supportDirectory())) << item.path;
    }
    EXPECT_EQ(large.items.size(), 1u);
    EXPECT_TRUE(scanner.scanDuplicates(tree.root(), 1 << 20, {}, 100'000).groups.empty());

    // Moving a batch, or anything in it, is refused whatever judges it.
    const auto payloadItem = store.batchFolder(batch.id) + "/payload/" + batch.items[0].storedName;
    // Both the batch folder and its payload item are refused as a whole call, with
    // QuarantineError.
    EXPECT_THROW(
        store.quarantine({itemAt(store.batchFolder(batch.id)), itemAt(payloadItem)}, {}, {}, "n"),
        QuarantineError);
    // A rule covering the whole home that allows user content still cannot reach the app's own
    // data, so the refusal does not depend on the rule.
    CleanRule everything;
    everything.id = "home";
    everything.name = "Home";
    everything.path = "~";
    everything.allowsUserContent = true;
    EXPECT_EQ(SafetyPolicy{}.rejectionReason(payloadItem, everything, {}),
              "The item is part of Kelvane's own data.");
    // The refused attempt added no batch, and the first batch is still whole enough to restore
    // dupB.
    EXPECT_EQ(fixture::wholeBatches(store).size(), 1u);
    EXPECT_EQ(store.restore(std::nullopt).restored, 1);
    EXPECT_EQ(contents(moved), contents(kept));

    // Private to the user, since it holds files taken from private folders.
    for (const auto& folder : {AppPaths::supportDirectory(), AppPaths::quarantineDirectory(),
                               store.batchFolder(batch.id)}) {
        // Mode 0700 keeps group and others out of the support, quarantine and batch folders.
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

// storedName prefixes an index and the first group of the id, then must stay within 255 bytes. It
// shortens the middle of the name while keeping its end and extension.
TEST(QuarantineStoredName, FitsOneFileNameAndKeepsTheExtension) {
    const std::string uuid = "ABCDEF12-3456-7890-ABCD-EF1234567890";
    const std::string accented = "\xC3\xA9";  // é, two bytes
    std::string manyAccents;
    for (int i = 0; i < 127; ++i) {
        manyAccents += accented;
    }
    struct Case {
        std::string name;
        std::string expectedStart;
        std::string expectedEnd;
    };
    // With the 11-byte "3-ABCDEF12-" prefix, 250 a's plus ".txt" would be 265 bytes, so a's are
    // cut and ".txt" is kept. 255 b's with no extension keep trailing b's. 127 é's make 254 bytes,
    // so the cut must fall between characters. A 30-byte extension survives whole.
    const Case cases[] = {
        {"cache.db", "3-ABCDEF12-cache.db", "cache.db"},
        {std::string(250, 'a') + ".txt", "3-ABCDEF12-aaa", "a.txt"},
        {std::string(255, 'b'), "3-ABCDEF12-bbb", "bbb"},
        {manyAccents + ".jpeg", "3-ABCDEF12-" + accented, accented + ".jpeg"},
        {std::string(240, 'c') + "." + std::string(30, 'e'), "3-ABCDEF12-ccc", "eee"},
    };
    for (const auto& c : cases) {
        const auto stored = QuarantineStore::storedName(3, uuid, c.name);
        EXPECT_LE(stored.size(), 255u) << c.name;
        EXPECT_TRUE(stored.starts_with(c.expectedStart)) << stored;
        EXPECT_TRUE(stored.ends_with(c.expectedEnd)) << stored;
        // Never half a character: the byte after the prefix-cut is no continuation byte.
        const auto dot = stored.rfind('.');
        const auto cut = dot == std::string::npos ? stored.size() : dot;
        ASSERT_GT(cut, 0u);
        EXPECT_NE(static_cast<unsigned char>(stored[cut - 1]) & 0xC0, 0xC0)
            << "cut after a lead byte";
    }
}

TEST_F(QuarantineAttack, AnItemWithTheLongestLegalNameGoesAndComesBack) {
    // 255 bytes is the longest single name. Adding the prefix forces storedName to shorten it,
    // while originalPath keeps the full name, so the restore recreates it exactly.
    const auto path = tree.path("long/" + std::string(255, 'n'));
    writeText(path, "long");
    const auto batch = store.quarantine({itemAt(path)}, {}, {}, "n");
    EXPECT_LE(batch.items[0].storedName.size(), 255u);
    EXPECT_EQ(batch.items[0].originalPath, path);
    EXPECT_EQ(store.restore(std::nullopt).restored, 1);
    EXPECT_EQ(contents(path), "long");
}

TEST_F(QuarantineAttack, AFileThatChangedSinceTheReviewStaysWhereItIs) {
    // Each item is reviewed (scanned as it is now), then changed before the clean.
    struct Change {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Change> changes{
        {"replaced",
         [&](const std::string& path) {
             writeText(path + ".new", std::string(512 * 1024, 'n'));
             std::filesystem::rename(path + ".new", path);
         }},
        {"grown",
         [](const std::string& path) {
             std::ofstream(path, std::ios::app) << std::string(5 * 1024 * 1024, 'g');
         }},
        {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 10); }},
        {"hard-linked",
         [](const std::string& path) {
             std::filesystem::create_hard_link(path, path + ".second");
         }},
        {"touched",
         [](const std::string& path) {
             std::filesystem::last_write_time(
                 path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
         }},
    };
    std::vector<ScanItem> reviewed;
    for (const auto& change : changes) {
        const auto path = tree.path(std::string("logs/") + change.name + ".log");
        writeText(path, std::string(512 * 1024, 'r'));
        // remember keeps the values taken at review through entryValues without following links.
        // The quarantine compares them against the file as it is at the clean.
        reviewed.push_back(itemAt(path).remember(*platform::entryValues(path, false)));
    }
    const auto unchanged = tree.path("logs/unchanged.log");
    writeText(unchanged, std::string(512 * 1024, 'u'));
    reviewed.push_back(itemAt(unchanged).remember(*platform::entryValues(unchanged, false)));
    // The changes are made only after every file has been reviewed, so each item carries values
    // that no longer match the file.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].make(reviewed[i].path);
    }

    // Only the unchanged file may move. Size, hard-link count, modification time and identity each
    // count as a change.
    const auto batch = store.quarantine(reviewed, {}, {}, "Junk clean");
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(batch.items[0].originalPath, unchanged);
    // remainingBytes counts only the file that moved, not the reviewed sizes of the skipped ones.
    EXPECT_EQ(batch.remainingBytes, reviewed.back().size);  // what moved, nothing else
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_TRUE(FileTools::exists(reviewed[i].path)) << changes[i].name;
    }
    // Reasons go to skipped.txt in the batch folder. A new identity is reported as "replaced", and
    // the other changes as "changed".
    const auto skipped = contents(store.batchFolder(batch.id) + "/skipped.txt");
    EXPECT_NE(skipped.find("replaced.log: it was replaced after it was reviewed"),
              std::string::npos)
        << skipped;
    for (const auto* name : {"grown.log", "truncated.log", "hard-linked.log", "touched.log"}) {
        EXPECT_NE(skipped.find(std::string(name) + ": it changed after it was reviewed"),
                  std::string::npos)
            << name << "\n"
            << skipped;
    }
}

// A writer in another process appends numbered lines to a file on another file system while
// it is cleaned. Whatever the timing, every line is either in the file at its place or in the
// quarantined copy, once and in order.
TEST_F(QuarantineAttack, AFileBeingWrittenLosesNoLineAcrossFileSystems) {
    // A second file system forces the move to copy and then remove instead of renaming. Without it
    // the test is skipped.
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    for (const bool heldOpen : {true, false}) {
        SCOPED_TRACE(heldOpen ? "held open" : "reopened for each line");
        const auto log = scratch.tree().path(heldOpen ? "held.log" : "reopened.log");
        writeText(log, "");
        // The pipe lets the child signal after 200 lines, so the clean starts while the file is
        // being written.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(ready[0]);
            // Held open, the writer keeps one descriptor. Otherwise it reopens with O_CREAT for
            // each line, so once the original is taken a new file appears at the path and gets the
            // later lines.
            int fd = heldOpen ? ::open(log.c_str(), O_WRONLY | O_APPEND) : -1;
            for (int line = 0; line < 100000; ++line) {
                if (!heldOpen) {
                    fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
                }
                const auto text = std::to_string(line) + "\n";
                (void)!::write(fd, text.data(), text.size());
                if (!heldOpen) {
                    ::close(fd);
                }
                if (line == 200) {
                    (void)!::write(ready[1], "r", 1);
                }
                ::usleep(200);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char signal = 0;
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        std::optional<QuarantineBatch> batch;
        try {
            batch = store.quarantine({itemAt(log)}, {}, {}, "Junk clean");
        } catch (const std::exception&) {
            // Refused: the file stays where it is.
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        // While a process holds the file open for writing, the clean must refuse it, which shows
        // up as an exception.
        if (heldOpen) {
            EXPECT_FALSE(batch.has_value()) << "a file held open for writing was moved";
        }
        // The lines at the place and in the batch, together, are 0…N in order.
        std::string lines;
        // The quarantined copy holds the earlier lines and the file at the path the later ones, so
        // joining them in this order must give 0, 1, 2… with no gap.
        if (batch) {
            lines = contents(store.batchFolder(batch->id) + "/payload/" +
                             batch->items.front().storedName);
        }
        if (FileTools::exists(log)) {
            lines += contents(log);
        }
        std::istringstream in(lines);
        int expected = 0;
        for (std::string line; std::getline(in, line); ++expected) {
            ASSERT_EQ(line, std::to_string(expected)) << "line " << expected << " was lost";
        }
        // More than 200 lines covers at least those written before the clean began.
        EXPECT_GT(expected, 200);
    }
}

// A database beside its -wal file must not move on its own, so asking for only the .db is refused.
TEST_F(QuarantineAttack, HalfADatabaseIsNeverMoved) {
    const auto db = tree.path("app/index.db");
    writeText(db, std::string(8192, 'd'));
    writeText(db + "-wal", std::string(4096, 'w'));
    try {
        store.quarantine({itemAt(db)}, {}, {}, "Large files");
        ADD_FAILURE() << "the database moved without its journal";
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(FileTools::exists(db));
    // Its journal written to after the review: the whole set stays, whichever comes first.
    writeText(db + "-shm", std::string(4096, 's'));
    std::vector<ScanItem> reviewed;
    for (const auto& file : {db, db + "-wal", db + "-shm"}) {
        reviewed.push_back(itemAt(file).remember(*platform::entryValues(file, false)));
    }
    std::ofstream(db + "-wal", std::ios::app) << "commit";
    try {
        store.quarantine(reviewed, {}, {}, "Large files");
        ADD_FAILURE() << "part of the set moved";
    } catch (const std::exception&) {
    }
    for (const auto& file : {db, db + "-wal", db + "-shm"}) {
        EXPECT_TRUE(FileTools::exists(file)) << file;
    }
    // Unchanged and asked for together, it moves whole.
    const auto batch = store.quarantine({itemAt(db), itemAt(db + "-wal"), itemAt(db + "-shm")}, {},
                                        {}, "Large files");
    EXPECT_EQ(batch.items.size(), 3u);
}

// Many items of one folder are judged against one listing of its journal files: the rule holds
// there as it does for a few.
TEST_F(QuarantineAttack, HalfADatabaseStaysAmongManyItemsOfItsFolder) {
    // The 80 plain files come first, so both databases come after the point where the folder's
    // journal files were listed.
    std::vector<ScanItem> items;
    for (int i = 0; i < 80; ++i) {
        const auto file = tree.path("many/f" + std::to_string(i));
        writeText(file, "x");
        items.push_back(itemAt(file));
    }
    const auto kept = tree.path("many/z-kept.db");
    const auto whole = tree.path("many/z-whole.db");
    for (const auto& file : {kept, kept + "-journal", whole, whole + "-wal"}) {
        writeText(file, std::string(4096, 'd'));
    }
    // Asked for after the listing's point, with its journal file left out.
    items.push_back(itemAt(kept));
    items.push_back(itemAt(whole));
    items.push_back(itemAt(whole + "-wal"));
    QuarantineReport report;
    const auto batch = store.quarantine(items, {}, {}, "Large files", {}, &report);
    // 80 plain files plus the whole database and its -wal make 82. Only the database asked for
    // without its -journal is refused and left in place.
    EXPECT_EQ(batch.items.size(), 82u);
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(report.refused[0].path, kept);
    EXPECT_TRUE(FileTools::exists(kept));
    EXPECT_FALSE(FileTools::exists(whole));
}
