/*
 * Drives QuarantineStore against real files in a temporary home. A quarantine moves each item into
 * a batch folder under a numbered stored name, writes refusals to skipped.txt, and keeps only
 * batch summaries in the index, while each batch folder keeps its own record. Restore, permanent
 * deletion and purgeExpired are checked for stopping between items, for damaged or older index
 * forms, for wall and boot clocks injected through wallClock and bootClock, and for two processes
 * working at once. Tests on a scratch mount check that moves across file systems keep what makes
 * an item and never leave a source half removed, and SafeMove's own calls are tested directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "HomeTest.h"
#include "ScratchMount.h"
#include "TempTree.h"
#include "WholeBatches.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "platform/BootClock.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileIO.h"
#include "platform/FileSystemError.h"
#include "platform/SafeMove.h"
#include "quarantine/QuarantineJournal.h"
#include "quarantine/QuarantineStore.h"
#include "support/Json.h"

using namespace kelvane;
using kelvane::fixture::TempTree;

namespace {

// The fixture gives each test a store with seven-day retention over the quarantine directory of
// the home set up by HomeTest.
class QuarantineTest : public fixture::HomeTest {
  protected:
    void SetUp() override {
        HomeTest::SetUp();
        store = QuarantineStore{AppPaths::quarantineDirectory(), 7};
    }

    // Creates a real file of the given size under the test tree and describes it as a ScanItem,
    // with its modification date read back from disk; rule is only the rule ID, which matters only
    // when a matching CleanRule is passed.
    ScanItem item(const std::string& relative, std::size_t bytes = 100, std::string rule = "none") {
        const auto path = tree.file(relative, bytes);
        return ScanItem{path,
                        static_cast<std::int64_t>(bytes),
                        FileTools::modificationDate(path),
                        std::move(rule),
                        RuleGroup::system,
                        ScanItem::Kind::file};
    }

    // Reads a whole file in binary mode; a missing file gives an empty string instead of an error,
    // so a size check against a nonzero length also fails when the file is absent.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    QuarantineStore store;

  private:
    std::string saved_;
};

// Only id, name and path are set; path is the folder the rule covers, and the other fields keep
// their defaults.
CleanRule ruleFor(const std::string& id, const std::string& folder) {
    CleanRule rule;
    rule.id = id;
    rule.name = id;
    rule.path = folder;
    return rule;
}

}  // namespace

// Both items are named cache.db. Their stored names differ by an index prefix ("0-", "1-") that
// comes before a fixed-width middle part and the original name, and the length check compares
// against a sample with eight characters in that middle part.
TEST_F(QuarantineTest, SameNamesGetNumberedStoredNamesAndBothSurvive) {
    const auto a = item("x/cache.db", 100);
    const auto b = item("y/cache.db", 200);
    const auto batch = store.quarantine({a, b}, {}, {}, "Junk clean");
    ASSERT_EQ(batch.items.size(), 2u);
    EXPECT_TRUE(batch.items[0].storedName.starts_with("0-"));
    EXPECT_TRUE(batch.items[1].storedName.starts_with("1-"));
    EXPECT_TRUE(batch.items[1].storedName.ends_with("-cache.db"));
    EXPECT_EQ(batch.items[0].storedName.size(), std::string("0-12345678-cache.db").size());
    EXPECT_FALSE(FileTools::exists(a.path));
    // The remaining bytes are the sum of both items: 100 + 200 = 300.
    EXPECT_EQ(batch.remainingBytes, 300);
    // The listing read back from disk must equal the batch the call returned, field for field.
    EXPECT_EQ(fixture::wholeBatches(store), std::vector<QuarantineBatch>{batch});
    EXPECT_EQ(batch.expiresAt - batch.createdAt, std::chrono::hours(24 * 7));
}

// Work/ is ignored through the "~/Work/" entry, while Workshop/ shares the "Work" prefix but is
// not inside that folder and is kept, so ignore entries match whole folders. The only item moved
// gets "0-", so refused items take no number.
TEST_F(QuarantineTest, RefusalsTakeNoNumberAndFixedChecksUseTheIgnoreList) {
    const auto home = AppPaths::home();
    const auto work = item("Work/report.txt");
    const auto workshop = item("Workshop/tool.txt");
    const auto protectedItem = item("Documents/letter.txt");
    const auto gone =
        ScanItem{home + "/nothing-here", 1, {}, "none", RuleGroup::system, ScanItem::Kind::file};
    const auto batch =
        store.quarantine({work, protectedItem, gone, workshop}, {}, {"~/Work/"}, "Large files");
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(batch.items[0].originalPath, workshop.path);
    EXPECT_TRUE(batch.items[0].storedName.starts_with("0-"));
    // skipped.txt gives one line per refusal in input order, named by the item's file name, with
    // no newline after the last line.
    EXPECT_EQ(platform::readFile(store.batchFolder(batch.id) + "/skipped.txt"),
              "report.txt: the folder is on your ignore list.\n"
              "letter.txt: the item is protected.\n"
              "nothing-here: the item is already gone.");
}

// Once the rule "cache" is passed, each item tagged with it is judged against rule.path: the item
// inside that folder moves, and the one outside is refused with the rule's own message.
TEST_F(QuarantineTest, RulesJudgeTheirItemsWithTheSafetyPolicy) {
    const auto inside = item("cache/a.bin", 100, "cache");
    const auto outside = item("elsewhere/b.bin", 100, "cache");
    const auto rules = std::vector<CleanRule>{ruleFor("cache", tree.path("cache"))};
    const auto batch = store.quarantine({inside, outside}, rules, {}, "Junk clean");
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(platform::readFile(store.batchFolder(batch.id) + "/skipped.txt"),
              "b.bin: The item is outside the folder this rule protects.");
}

// A quarantine whose only item is refused throws nothingMoved, and the index stays byte for byte
// as the first batch left it.
TEST_F(QuarantineTest, NothingMovedLeavesNoFolderAndTheIndexUntouched) {
    const auto first = store.quarantine({item("a.txt")}, {}, {}, "first");
    const auto indexBefore = platform::readFile(store.indexFile());
    try {
        store.quarantine({item("Documents/x.txt")}, {}, {}, "second");
        FAIL() << "expected nothingMoved";
    } catch (const QuarantineError& error) {
        EXPECT_EQ(error.kind(), QuarantineError::Kind::nothingMoved);
        EXPECT_STREQ(error.what(), "No items could be moved to quarantine.");
    }
    EXPECT_EQ(platform::readFile(store.indexFile()), indexBefore);
    EXPECT_EQ(platform::listDirectory(store.root)->size(), 4u);  // index, lock, clock, first batch
    EXPECT_EQ(fixture::wholeBatches(store).size(), 1u);
}

TEST_F(QuarantineTest, SkippedListHoldsTwentyLines) {
    std::vector<ScanItem> items;
    for (int i = 0; i < 25; ++i) {
        items.push_back(item("Documents/d" + std::to_string(i)));
    }
    items.push_back(item("fine.txt"));
    const auto batch = store.quarantine(items, {}, {}, "many");
    const auto text = platform::readFile(store.batchFolder(batch.id) + "/skipped.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_NE(text.back(), '\n');
}

// A retention of zero is raised to one day, so a batch never expires the moment it is made.
TEST_F(QuarantineTest, RetentionOfZeroCountsAsOneDay) {
    store.retentionDays = 0;
    const auto batch = store.quarantine({item("a")}, {}, {}, "n");
    EXPECT_EQ(batch.expiresAt - batch.createdAt, std::chrono::hours(24));
}

// After the index is overwritten with broken JSON, the next quarantine writes an index that lists
// the new batch first, newest first, and the old batch after it.
TEST_F(QuarantineTest, CorruptIndexThenACleanListsTheNewBatchAndRecoversTheOld) {
    const auto old = store.quarantine({item("old.txt")}, {}, {}, "old");
    std::ofstream(store.indexFile()) << "[{ broken";
    const auto fresh = store.quarantine({item("new.txt")}, {}, {}, "new");
    const auto list = fixture::wholeBatches(store);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, fresh.id);
    // The old batch comes back from its journal rather than lying unlisted on disk.
    EXPECT_EQ(list[1].id, old.id);
    EXPECT_EQ(list[1].items, old.items);
}

// The stop is requested before the call, so the store checks the token before its first move: it
// throws, and the first item stays where it was.
TEST_F(QuarantineTest, CancellingStopsBeforeTheNextItem) {
    std::vector<ScanItem> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(item("f" + std::to_string(i)));
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(store.quarantine(items, {}, {}, "n", stop.get_token()), QuarantineError);
    EXPECT_TRUE(FileTools::exists(items[0].path));
}

// The index stores only summaries, so batches() gives empty item lists but real counts, while
// batch(id) reads the full record from that batch's folder. Here listed[1] is batch one, the older
// batch: 2 items and 100 + 200 bytes.
TEST_F(QuarantineTest, TheIndexKeepsSummariesAndEachBatchItsOwnItems) {
    const auto one = store.quarantine({item("a.txt", 100), item("b.txt", 200)}, {}, {}, "one");
    const auto two = store.quarantine({item("c.txt", 300)}, {}, {}, "two");
    const auto index = json::parse(platform::readFile(store.indexFile()));
    ASSERT_EQ(index.size(), 2u);
    for (const auto& summary : index) {
        EXPECT_FALSE(summary.contains("items"));  // the index grows by batches, not by items
    }
    const auto listed = store.batches();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[1].items.empty());
    EXPECT_EQ(listed[1].itemCount, 2);
    EXPECT_EQ(listed[1].remainingBytes, 300);
    EXPECT_EQ(store.batch(one.id), one);
    EXPECT_EQ(store.batch(two.id), two);
    // An ID that has the shape of a batch ID but has no batch gives nullopt, not an error.
    EXPECT_EQ(store.batch("0A1B2C3D-0000-4000-8000-000000000009"), std::nullopt);

    // A restore rewrites the restored batch's record and the summaries only.
    const auto before = platform::readFile(store.batchFolder(two.id) + "/batch.json");
    ASSERT_EQ(store.restore(std::set<std::string>{one.id}).restored, 2);
    EXPECT_EQ(platform::readFile(store.batchFolder(two.id) + "/batch.json"), before);
    // Batch one is still listed after its restore, now with nothing remaining, and its record
    // marks each item with restoredAt.
    EXPECT_EQ(store.batches()[1].remainingCount, 0);
    EXPECT_TRUE(store.batch(one.id)->items[0].restoredAt.has_value());
}

// Builds the earlier layout by hand: the whole batch record goes into the index, atomically, and
// the batch.json in the folder is removed.
TEST_F(QuarantineTest, AnIndexOfTheEarlierFormMovesItsItemsIntoTheBatchFolders) {
    const auto batch = store.quarantine({item("a.txt", 100), item("b.txt", 200)}, {}, {}, "old");
    // The earlier form: every batch whole in the index, no record in its folder.
    const auto record = store.batchFolder(batch.id) + "/batch.json";
    platform::writeFileAtomically(store.indexFile(), "[" + platform::readFile(record) + "]");
    std::filesystem::remove(record);

    // Reads understand the earlier form without writing, so batch.json is still absent afterwards.
    EXPECT_EQ(store.batches()[0].itemCount, 2);  // read as it is, nothing written
    EXPECT_FALSE(FileTools::exists(record));
    EXPECT_EQ(store.batch(batch.id), batch);
    // The first operation that writes moves the items out of the index, losing nothing.
    store.quarantine({item("c.txt")}, {}, {}, "new");
    EXPECT_TRUE(FileTools::exists(record));
    for (const auto& summary : json::parse(platform::readFile(store.indexFile()))) {
        EXPECT_FALSE(summary.contains("items"));
    }
    // After the rewrite the record read from the folder still equals the original batch, and the
    // restore below brings back both of its items.
    EXPECT_EQ(store.batch(batch.id), batch);
    EXPECT_EQ(store.restore(std::set<std::string>{batch.id}).restored, 2);
    EXPECT_TRUE(FileTools::exists(tree.path("b.txt")));
}

// With the index broken, listing() rebuilds the list from the batch folders and sets rebuilt,
// keeping each batch's note and restore state.
TEST_F(QuarantineTest, ARebuiltIndexSaysSoAndKeepsWhatCameBack) {
    const auto whole = store.quarantine({item("a.txt", 100), item("b.txt", 200)}, {}, {}, "all");
    const auto part = store.quarantine({item("c.txt", 300)}, {}, {}, "part");
    ASSERT_EQ(store.restore(std::set<std::string>{whole.id}).restored, 2);
    std::ofstream(store.indexFile()) << "[{ broken";

    const auto listing = store.listing();
    EXPECT_TRUE(listing.rebuilt);
    ASSERT_EQ(listing.batches.size(), 2u);
    // The fully restored batch stays listed as restored, never "found again" or lost.
    const auto byID = [](const std::vector<QuarantineBatch>& list, const std::string& id) {
        // Dereferences find_if's result without a check, since the size check above has already
        // asserted that both batches are present.
        return *std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.id == id; });
    };
    EXPECT_EQ(byID(listing.batches, whole.id).remainingCount, 0);
    EXPECT_EQ(byID(listing.batches, whole.id).note, "all");
    EXPECT_EQ(byID(listing.batches, part.id).remainingCount, 1);
    // The next operation writes the rebuilt index and keeps the damaged one beside it.
    store.purgeExpired();
    // The partial batch is found by ID in the written index, and its one remaining item comes
    // back.
    ASSERT_EQ(store.restore(std::set<std::string>{part.id}).restored, 1);
    EXPECT_FALSE(store.listing().rebuilt);
    EXPECT_EQ(platform::readFile(store.indexFile() + ".damaged"), "[{ broken");
    EXPECT_EQ(byID(store.batches(), part.id).remainingCount, 0);
}

// Six items of 10 bytes each: the last progress report of the quarantine must be 6 of 6 items and
// 60 bytes.
TEST_F(QuarantineTest, ARestoreStopsBetweenItemsAndKeepsTheRestListed) {
    std::vector<ScanItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(item("f" + std::to_string(i), 10));
    }
    std::vector<QuarantineProgress> seen;
    const auto batch = store.quarantine(items, {}, {}, "n", {}, nullptr,
                                        [&](const QuarantineProgress& p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, 6);
    EXPECT_EQ(seen.back().total, 6);
    EXPECT_EQ(seen.back().bytes, 60);

    std::stop_source stop;
    const auto result = store.restore(std::set<std::string>{batch.id}, stop.get_token(),
                                      [&](const QuarantineProgress& p) {
                                          // The stop is requested from inside the progress
                                          // callback after the second item, so the store checks
                                          // the token between items.
                                          if (p.done == 2) {
                                              stop.request_stop();
                                          }
                                      });
    EXPECT_EQ(result.restored, 2);
    EXPECT_TRUE(result.interrupted);
    EXPECT_FALSE(result.stopped.has_value());  // no failure: nothing went wrong
    // The other four items stay listed, and a plain restore later brings all of them back.
    EXPECT_EQ(store.batches()[0].remainingCount, 4);
    EXPECT_EQ(store.restore(std::nullopt).restored, 4);
    for (const auto& one : items) {
        EXPECT_TRUE(FileTools::exists(one.path)) << one.path;
    }
}

// deletePermanently returns false when it is stopped. The last progress shows 6 items in total and
// 20 bytes, which is the two deleted items at 10 bytes each.
TEST_F(QuarantineTest, ADeletionStopsBetweenItemsAndKeepsTheRestListedAndRestorable) {
    std::vector<ScanItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(item("d" + std::to_string(i), 10));
    }
    const auto batch = store.quarantine(items, {}, {}, "n");
    std::stop_source stop;
    std::vector<QuarantineProgress> seen;
    EXPECT_FALSE(
        store.deletePermanently(batch.id, stop.get_token(), [&](const QuarantineProgress& p) {
            seen.push_back(p);
            if (p.done == 2) {
                stop.request_stop();
            }
        }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().total, 6);
    EXPECT_EQ(seen.back().bytes, 20);
    // The list and the record say what is left, and all of it comes back.
    const auto left = store.batch(batch.id);
    ASSERT_TRUE(left.has_value());
    // The deleted items leave the record itself, so four entries remain and the remaining bytes
    // are 4 × 10 = 40.
    EXPECT_EQ(left->items.size(), 4u);
    EXPECT_EQ(store.batches()[0].remainingCount, 4);
    EXPECT_EQ(store.batches()[0].remainingBytes, 40);
    const auto result = store.restore(std::nullopt);
    EXPECT_EQ(result.restored, 4);
    EXPECT_TRUE(result.failed.empty());
    int back = 0;
    for (const auto& one : items) {
        back += FileTools::exists(one.path) ? 1 : 0;
    }
    EXPECT_EQ(back, 4);
    // Once every item is back, deleting the batch succeeds and removes it from the list.
    EXPECT_TRUE(store.deletePermanently(batch.id));
    EXPECT_TRUE(store.batches().empty());
}

TEST_F(QuarantineTest, RestoreBesideNewerFilesAndIntoRecreatedFolders) {
    const auto report = item("docs/report.pdf", 500);
    const auto notes = tree.folder("docs/notes");
    tree.file("docs/notes/inside.txt", 10);
    const auto deep = item("gone/away/deep.txt", 300);
    const auto batch = store.quarantine(
        {report, ScanItem{notes, 10, {}, "none", RuleGroup::system, ScanItem::Kind::folder}, deep},
        {}, {}, "n");
    // The original name and "(restored 2)" are both taken, so the 500-byte report must come back
    // as "(restored 3)". The recreated notes folder pushes the folder to "(restored 2)", and the
    // deleted "gone" tree must be recreated for deep.txt.
    tree.file("docs/report.pdf", 7);  // a new file where the old one was
    tree.file("docs/report (restored 2).pdf", 7);
    tree.folder("docs/notes");
    std::filesystem::remove_all(tree.path("gone"));

    const auto result = store.restore(std::set<std::string>{batch.id});
    EXPECT_EQ(result.restored, 3);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(contents(tree.path("docs/report (restored 3).pdf")).size(), 500u);
    EXPECT_TRUE(FileTools::exists(tree.path("docs/notes (restored 2)/inside.txt")));
    EXPECT_EQ(contents(deep.path).size(), 300u);
    const auto after = fixture::wholeBatches(store)[0];
    // The restored entry keeps its original path even though it landed under another name.
    EXPECT_TRUE(after.items[0].isRestored());
    EXPECT_EQ(after.items[0].originalPath, report.path);
    EXPECT_TRUE(after.remainingItems().empty());

    // A second restore finds nothing left to do and reports nothing.
    const auto again = store.restore(std::nullopt);
    EXPECT_EQ(again.restored, 0);
    EXPECT_TRUE(again.failed.empty());
}

TEST_F(QuarantineTest, MissingStoredCopyFailsAndIsTriedAgain) {
    const auto a = item("a.txt");
    const auto batch = store.quarantine({a}, {}, {}, "n");
    // The payload copy is removed behind the store's back, so the restore has nothing to move.
    std::filesystem::remove(store.batchFolder(batch.id) + "/payload/" + batch.items[0].storedName);
    const auto result = store.restore(std::nullopt);
    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(result.failed, std::vector<std::string>{a.path + " could not be restored."});
    EXPECT_EQ(fixture::wholeBatches(store)[0].items[0].failure, "The quarantined copy is missing.");
    // A failed item is not marked final, so every later restore tries it again and reports it
    // again.
    EXPECT_EQ(store.restore(std::nullopt).failed.size(), 1u);  // only "restored" is final

    const auto before = fixture::wholeBatches(store);
    // An empty set selects no batch but still runs a full write, which must leave the listing
    // exactly as it was.
    EXPECT_EQ(store.restore(std::set<std::string>{}).restored, 0);  // rewrites, changes nothing
    EXPECT_EQ(fixture::wholeBatches(store), before);
}

TEST_F(QuarantineTest, AvailableDestinationNames) {
    tree.file("r.pdf", 1);
    tree.folder("notes");
    tree.file(".profile", 1);
    // A free path comes back unchanged. A taken file gets " (restored 2)" before its extension, a
    // folder gets it at the end, and ".profile" counts as having no extension, so the suffix also
    // goes at the end.
    EXPECT_EQ(QuarantineStore::availableDestination(tree.path("free.txt")), tree.path("free.txt"));
    EXPECT_EQ(QuarantineStore::availableDestination(tree.path("r.pdf")),
              tree.path("r (restored 2).pdf"));
    EXPECT_EQ(QuarantineStore::availableDestination(tree.path("notes")),
              tree.path("notes (restored 2)"));
    EXPECT_EQ(QuarantineStore::availableDestination(tree.path(".profile")),
              tree.path(".profile (restored 2)"));
}

TEST_F(QuarantineTest, DeleteAndPurge) {
    // Purging an empty store returns zero and creates no index file.
    EXPECT_EQ(store.purgeExpired(), 0);
    EXPECT_FALSE(FileTools::exists(store.indexFile()));

    // Whole seconds, as batches are dated.
    Date wall = std::chrono::floor<std::chrono::seconds>(now());
    // Both lambdas capture by reference, so each later change to wall and boot is what the store
    // reads next.
    platform::BootClock boot{"boot-1", std::chrono::hours(1)};
    store.wallClock = [&] { return wall; };
    store.bootClock = [&] { return boot; };
    const auto a = store.quarantine({item("a")}, {}, {}, "a");
    const auto b = store.quarantine({item("b")}, {}, {}, "b");
    std::filesystem::remove_all(store.batchFolder(b.id));
    // A batch whose folder has gone is still dropped from the list by deletePermanently.
    store.deletePermanently(b.id);  // its folder is already gone: still dropped
    ASSERT_EQ(fixture::wholeBatches(store).size(), 1u);

    // Both clocks move forward together, so the expiry reads the same by either of them.
    boot.sinceBoot += std::chrono::days(7);
    wall += std::chrono::days(7);
    EXPECT_EQ(store.purgeExpired(), 0);  // at most exactly at expiry: kept
    boot.sinceBoot += std::chrono::seconds(2);
    wall += std::chrono::seconds(2);
    // Two seconds past the seven days, the batch is purged, and its folder goes with it.
    EXPECT_EQ(store.purgeExpired(), 1);
    EXPECT_TRUE(fixture::wholeBatches(store).empty());
    EXPECT_FALSE(FileTools::exists(store.batchFolder(a.id)));
}

// A wall clock set wrong never costs a batch its window: within one boot the boot clock
// measures time, across boots an earlier wall clock ages nothing.
TEST_F(QuarantineTest, BatchesAgeOnlyByTimeThatReallyWentBy) {
    using namespace std::chrono;
    const Date real = now();
    struct Case {
        const char* what;
        Date wallAtClean;               // the wall clock when the batch is made
        platform::BootClock bootLater;  // the boot clock at the purge
        Date wallLater;
        std::int64_t purged;
    };
    // For "a week measured in this boot", the batch is made at 1h + 1min of boot-1 and the purge
    // runs at 1h + 8 days, about eight days later by the boot clock, so it is purged. For "clock
    // set 30 days forward", the same boot has run about an hour by the purge, so it is kept
    // whatever the wall clock says.
    const Case cases[] = {
        {"clock set 30 days forward", real, {"boot-1", hours(2)}, real + days(30), 0},
        {"a week measured in this boot", real, {"boot-1", hours(1) + days(8)}, real + days(8), 1},
        {"a clock set back in this boot", real, {"boot-1", hours(1) + days(8)}, real - days(1), 0},
        {"cleaned with the clock 10 years behind, then set right",
         real - years(10),
         {"boot-1", hours(1) + minutes(5)},
         real,
         0},
        {"a new boot with the clock 10 years behind",
         real,
         {"boot-2", minutes(1)},
         real - years(10),
         0},
        {"a new boot 8 days later", real, {"boot-2", minutes(1)}, real + days(8), 1},
        {"a new boot 2 days later", real, {"boot-2", minutes(1)}, real + days(2), 0},
    };
    // Each case starts from an empty quarantine directory, so neither the clock ledger nor a batch
    // from the previous case carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(AppPaths::quarantineDirectory());
        std::filesystem::create_directories(AppPaths::quarantineDirectory());
        Date wall = real;
        platform::BootClock boot{"boot-1", hours(1)};
        store.wallClock = [&] { return wall; };
        store.bootClock = [&] { return boot; };
        EXPECT_EQ(store.purgeExpired(), 0);  // the first reading, at the real time
        wall = c.wallAtClean;
        // The clean happens one minute later in the same boot than the first reading, so the store
        // can date the batch from that reading plus the boot time that went by.
        boot.sinceBoot += minutes(1);
        const auto batch = store.quarantine({item(std::string("f-") + c.what)}, {}, {}, "n");
        EXPECT_LT(abs(batch.createdAt - real), minutes(2));  // dated by the time that went by
        wall = c.wallLater;
        boot = c.bootLater;
        EXPECT_EQ(store.purgeExpired(), c.purged);
        // A purged batch leaves no listing, and a kept batch stays as the one listed batch.
        EXPECT_EQ(fixture::wholeBatches(store).size(), c.purged == 1 ? 0u : 1u);
    }
}

TEST_F(QuarantineTest, ABatchDatedInTheFutureCountsFromWhenItIsFirstSeen) {
    using namespace std::chrono;
    // The batch is made with the wall clock five years ahead, so its stored dates lie in the
    // future.
    Date wall = now() + years(5);
    platform::BootClock boot{"boot-1", hours(1)};
    store.wallClock = [&] { return wall; };
    store.bootClock = [&] { return boot; };
    store.quarantine({item("ahead")}, {}, {}, "made with the clock 5 years ahead");
    // The ledger lost (a first run with this clock): the batch carries its future dates.
    std::filesystem::remove(AppPaths::quarantineDirectory() + "/.clock.json");
    wall = now();
    boot = {"boot-2", minutes(1)};
    // Under a new boot at the real time, the first purge re-dates the batch to about now, keeping
    // its seven-day span, and it is purged only once seven more days and a minute have gone by.
    EXPECT_EQ(store.purgeExpired(), 0);
    const auto redated = fixture::wholeBatches(store).at(0);
    EXPECT_LT(abs(redated.createdAt - now()), minutes(2));
    EXPECT_EQ(redated.expiresAt - redated.createdAt, days(7));
    boot.sinceBoot += days(7) + minutes(1);
    wall += days(7) + minutes(1);
    EXPECT_EQ(store.purgeExpired(), 1);
}

TEST_F(QuarantineTest, ADamagedClockLedgerStartsFromTheWallClock) {
    using namespace std::chrono;
    Date wall = now();
    platform::BootClock boot{"boot-1", hours(1)};
    store.wallClock = [&] { return wall; };
    store.bootClock = [&] { return boot; };
    store.quarantine({item("x")}, {}, {}, "n");
    const auto ledger = AppPaths::quarantineDirectory() + "/.clock.json";
    // Each text damages the ledger in its own way: empty, cut short, of the wrong JSON type, or
    // holding out-of-range numbers. With any of them the purge must keep the fresh batch.
    for (const std::string text :
         {"", "{", "[]", R"({"bootID":"boot-1","sinceBoot":-5,"trusted":1})",
          R"({"bootID":"boot-1","sinceBoot":0,"trusted":9223372036854775807})"}) {
        SCOPED_TRACE(text);
        platform::writeFileAtomically(ledger, text);
        EXPECT_EQ(store.purgeExpired(), 0);
        ASSERT_EQ(fixture::wholeBatches(store).size(), 1u);
    }
}

TEST_F(QuarantineTest, AFailedIndexWriteLosesNothing) {
    const auto a = item("keep/me.txt", 123);
    // A folder at the index path makes the index write fail after the item has already moved; the
    // call must throw FileSystemError.
    std::filesystem::create_directories(store.indexFile());  // a folder in the way
    EXPECT_THROW(store.quarantine({a}, {}, {}, "n"), FileSystemError);
    std::filesystem::remove(store.indexFile());
    // With the obstacle gone, the batch is found again from its batch folder, and its item comes
    // back with all 123 bytes.
    const auto list = fixture::wholeBatches(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].items[0].originalPath, a.path);
    EXPECT_EQ(store.restore(std::nullopt).restored, 1);
    EXPECT_EQ(contents(a.path).size(), 123u);
}

TEST_F(QuarantineTest, ACleanInProgressIsNotTakenForADeadOne) {
    const auto folder = store.batchFolder("00000000-0000-0000-0000-000000000001");
    std::filesystem::create_directories(folder + "/payload");
    // The journal object lives on after the intend and moved steps, as if a writer were still
    // working. The payload file is written under the same stored name the entry declares.
    const auto journal = std::make_unique<QuarantineJournal>(folder, now(), "busy");
    QuarantineEntry entry{"E", tree.path("x"), "0-abcdefgh-x", 1, {}, "r", {}, {}};
    journal->intend(entry, platform::FileIdentity{});
    TempTree::writeFile(folder + "/payload/0-abcdefgh-x", 1, std::nullopt);
    journal->moved("E", false);
    EXPECT_TRUE(fixture::wholeBatches(store).empty());  // locked by its writer
    // The const_cast is needed because journal is a const unique_ptr; resetting it releases the
    // journal, and the batch becomes listable.
    const_cast<std::unique_ptr<QuarantineJournal>&>(journal).reset();
    EXPECT_EQ(fixture::wholeBatches(store).size(), 1u);
}

TEST_F(QuarantineTest, AnEmptyDeadBatchIsRemovedOnlyByAnOperationHoldingTheLock) {
    const auto folder = store.batchFolder("00000000-0000-0000-0000-000000000002");
    std::filesystem::create_directories(folder + "/payload");
    { QuarantineJournal journal(folder, now(), "died at once"); }
    EXPECT_TRUE(fixture::wholeBatches(store).empty());
    EXPECT_TRUE(FileTools::exists(folder));  // a reader changes nothing
    // An empty restore set moves nothing, but the operation takes the lock and so clears the empty
    // dead folder.
    store.restore(std::set<std::string>{});
    EXPECT_FALSE(FileTools::exists(folder));
}

TEST_F(QuarantineTest, TwoProcessesCleaningAndRestoringKeepEveryBatch) {
    constexpr int rounds = 15;
    // Each process makes fifteen single-item batches and restores every third one (i = 0, 3, 6, 9,
    // 12).
    const int childStatus = fixture::inTwoProcesses([&](bool inChild) {
        const std::string who = inChild ? "child" : "parent";
        for (int i = 0; i < rounds; ++i) {
            const auto path = tree.file(who + "/" + std::to_string(i), 50);
            const auto batch = store.quarantine(
                {ScanItem{path, 50, {}, "none", RuleGroup::system, ScanItem::Kind::file}}, {}, {},
                who);
            if (i % 3 == 0) {
                store.restore(std::set<std::string>{batch.id});
            }
        }
    });
    EXPECT_EQ(childStatus, 0);
    // All thirty batches stay listed, restored ones included, and the index holds thirty
    // summaries, so neither process's write dropped the other's batches.
    EXPECT_EQ(fixture::wholeBatches(store).size(), 2u * rounds);
    const auto index = json::parse(platform::readFile(store.indexFile()));
    EXPECT_EQ(index.size(), 2u * rounds);
}

TEST_F(QuarantineTest, MovesAcrossFileSystemsKeepEverythingThatMakesTheItem) {
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    auto& shm = scratch.tree();
    // The file gets mode 0640, an age set through shm.age, and a user xattr, which all have to
    // survive the copy between file systems.
    const auto file = shm.file("data.bin", 200'000);
    ::chmod(file.c_str(), 0640);
    shm.age("data.bin", 12);
    ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "camera", 6, 0), 0);
    // A sparse file: 8 MB long, one byte of data in the middle.
    const auto sparse = shm.path("disk.img");
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        // The file's length is set to 8 MiB with ftruncate, and a single byte is written at 4 MiB,
        // so nearly all of it is holes.
        ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
        ASSERT_EQ(::pwrite(fd, "x", 1, 4 << 20), 1);
        ::close(fd);
    }
    shm.file("folder/inner.txt", 10);
    shm.link("folder/link", "inner.txt");
    // The folder holds a symlink, a second hard link to inner.txt and a FIFO, and each must come
    // back as that kind of entry.
    shm.hardlink("folder/twin.txt", "folder/inner.txt");
    ASSERT_EQ(::mkfifo(shm.path("folder/pipe").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    // Only root can chown to arbitrary IDs, so ownership is only set up, and checked further down,
    // when running as root.
    if (root) {
        ASSERT_EQ(::chown(shm.path("folder/inner.txt").c_str(), 1234, 4321), 0);
    }
    const auto folder = shm.path("folder");
    const auto original = contents(file);
    const auto mtime = FileTools::modificationDate(file);
    const auto batch = store.quarantine(
        {ScanItem{file, 1, mtime, "none", RuleGroup::system, ScanItem::Kind::file},
         ScanItem{sparse, 1, {}, "none", RuleGroup::system, ScanItem::Kind::file},
         ScanItem{folder, 1, {}, "none", RuleGroup::system, ScanItem::Kind::folder}},
        {}, {}, "cross");
    ASSERT_EQ(batch.items.size(), 3u);
    EXPECT_FALSE(FileTools::exists(file));
    EXPECT_FALSE(FileTools::exists(folder));
    EXPECT_EQ(store.restore(std::nullopt).restored, 3);

    EXPECT_EQ(contents(file), original);
    EXPECT_EQ(FileTools::modificationDate(file), mtime);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    char value[16] = {};
    // getxattr returns the value's length without a terminator; value starts zeroed, so it can be
    // compared as a C string.
    EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_STREQ(value, "camera");
    ::stat(sparse.c_str(), &st);
    EXPECT_EQ(st.st_size, 8 << 20);
    // st_blocks counts 512-byte units, so less than 1 MiB allocated for an 8 MiB file shows the
    // holes were kept.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled in";
    EXPECT_TRUE(FileTools::isSymbolicLink(shm.path("folder/link")));
    struct stat inner {};
    struct stat twin {};
    ::stat(shm.path("folder/inner.txt").c_str(), &inner);
    ::stat(shm.path("folder/twin.txt").c_str(), &twin);
    // Matching inode numbers mean the two names are still one file, with a link count of 2.
    EXPECT_EQ(inner.st_ino, twin.st_ino) << "the hard link was split";
    EXPECT_EQ(inner.st_nlink, 2u);
    ::lstat(shm.path("folder/pipe").c_str(), &st);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (root) {
        EXPECT_EQ(inner.st_uid, 1234u);
        EXPECT_EQ(inner.st_gid, 4321u);
    }
}

TEST_F(QuarantineTest, AcrossFileSystemsAnItemThatCannotBeRemovedWholeIsNotTouched) {
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    auto& shm = scratch.tree();
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder)> spoil;  // false: cannot be set up here
        std::function<void(const std::string& folder)> undo;
    };
    // Sets inode flags through FS_IOC_SETFLAGS and reports whether that worked, so a file system
    // without the flag can skip its case.
    auto setFlags = [](const std::string& path, int flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return done;
    };
    const Case cases[] = {
        {"an immutable file inside",
         [&](const std::string& f) { return setFlags(f + "/b/locked", FS_IMMUTABLE_FL); },
         [&](const std::string& f) { setFlags(f + "/b/locked", 0); }},
        {"an append-only folder inside",
         [&](const std::string& f) { return setFlags(f + "/b", FS_APPEND_FL); },
         [&](const std::string& f) { setFlags(f + "/b", 0); }},
        {"a device node inside",
         [](const std::string& f) {
             // mknod of a character device usually needs privilege, so when it fails the case is
             // skipped rather than failed.
             return ::mknod((f + "/b/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         [](const std::string&) {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = shm.folder("item" + std::to_string(++n));
        for (int i = 0; i < 20; ++i) {
            shm.file("item" + std::to_string(n) + "/a/f" + std::to_string(i), 100);
        }
        shm.file("item" + std::to_string(n) + "/b/locked", 100);
        // The spoil step comes after the 21 files are created, so the file count taken next
        // includes everything that should stay.
        if (!c.spoil(folder)) {
            std::printf("[ SKIPPED  ] %s: not possible on this file system\n", c.what);
            continue;
        }
        const auto before = FileTools::fileCount(folder);
        EXPECT_THROW(
            store.quarantine(
                {ScanItem{folder, 1, {}, "none", RuleGroup::system, ScanItem::Kind::folder}}, {},
                {}, "n"),
            QuarantineError);
        // A refused move must leave every source file in place, not just stop partway through
        // removing them.
        EXPECT_EQ(FileTools::fileCount(folder), before) << "part of the source went";
        // The flag is cleared after the checks, so the tree can still be removed when the test
        // ends.
        c.undo(folder);
    }
    EXPECT_TRUE(fixture::wholeBatches(store).empty());
    // No batch folder stays behind, listed or not.
    for (const auto& name :
         platform::listDirectory(store.root).value_or(std::vector<std::string>{})) {
        // No folder with a batch ID's shape may be left in the store root.
        EXPECT_FALSE(isBatchID(name)) << name;
    }
}

TEST_F(QuarantineTest, TwoProcessesMovingOneFolderAcrossFileSystemsLoseNothing) {
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    auto& shm = scratch.tree();
    for (int round = 0; round < 4; ++round) {
        const auto folder = shm.folder("shared" + std::to_string(round));
        for (int i = 0; i < 240; ++i) {
            shm.file("shared" + std::to_string(round) + "/f" + std::to_string(i), 100 + i);
        }
        const ScanItem item{folder, 1, {}, "none", RuleGroup::system, ScanItem::Kind::folder};
        const int childStatus = fixture::inTwoProcesses([&](bool) {
            try {
                // The process that finds the folder already taken gets a QuarantineError; the
                // other one moves it.
                store.quarantine({item}, {}, {}, "race");
            } catch (const QuarantineError&) {
                // The other process took it first.
            }
        });
        EXPECT_EQ(childStatus, 0);
        EXPECT_FALSE(FileTools::exists(folder));
        // Exactly one batch holds the folder, and restoring it brings back all 240 files with
        // their sizes of 100 + i bytes.
        EXPECT_EQ(store.restore(std::nullopt).restored, 1);
        for (int i = 0; i < 240; ++i) {
            EXPECT_EQ(contents(folder + "/f" + std::to_string(i)).size(),
                      static_cast<std::size_t>(100 + i));
        }
    }
}

TEST(SafeMove, AFolderThatBecameALinkIsNotFollowed) {
    TempTree tree;
    tree.folder("real/inner");
    tree.link("swapped", "real");
    std::error_code error;
    // A folder opens through a real path, but a path that passes through the symlink is refused.
    EXPECT_TRUE(platform::openFolderNoFollow(tree.path("real/inner"), error));
    EXPECT_FALSE(platform::openFolderNoFollow(tree.path("swapped/inner"), error));
    // The refusal may come as ELOOP or ENOTDIR, and moveErrorReason gives the same message for it.
    EXPECT_TRUE(error.value() == ELOOP || error.value() == ENOTDIR) << error.message();
    EXPECT_EQ(platform::moveErrorReason(error),
              "a folder on its way is no longer a folder; it may have become a symbolic link");
}

TEST(SafeMove, AcrossFileSystemsTheCopyStaysWholeWhenTheSourceResistsRemoval) {
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    TempTree target;
    auto& shm = scratch.tree();
    for (int i = 0; i < 10; ++i) {
        shm.file("item/f" + std::to_string(i), 100);
    }
    shm.file("item/sub/locked", 100);
    std::error_code error;
    const auto from = platform::openFolderNoFollow(shm.root(), error);
    const auto to = platform::openFolderNoFollow(target.root(), error);
    // Both ends are opened as folder handles, and moveAt then works by name relative to them.
    ASSERT_TRUE(from && to);

    // Refused by the caller once copied: nothing of the source is touched, no copy stays.
    auto outcome = platform::moveAt(from.fd(), "item", to.fd(), "kept", [] { return false; });
    // A callback that returns false after the copy makes moveAt fail, leaving no copy at the
    // target and all 11 source files in place.
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(FileTools::exists(target.path("kept")));
    EXPECT_EQ(FileTools::fileCount(shm.path("item")), 11);

    // Something makes part of the source immovable between the copy and the removal.
    const auto locked = shm.path("item/sub/locked");
    auto setImmutable = [&](int flags) {
        const int fd = ::open(locked.c_str(), O_RDONLY);
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    bool flagged = false;
    // The callback runs between the copy and the removal of the source; here it makes one source
    // file immutable and lets the move go on.
    outcome = platform::moveAt(from.fd(), "item", to.fd(), "kept", [&] {
        flagged = setImmutable(FS_IMMUTABLE_FL);
        return true;
    });
    if (!flagged) {
        GTEST_SKIP() << "this file system has no immutable flag";
    }
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.copied);
    // The move still succeeds, as copied, with the source only partly removed; the target keeps
    // all 11 files, and the locked file remains in the source.
    EXPECT_TRUE(outcome.leftBehind);
    EXPECT_EQ(FileTools::fileCount(target.path("kept")), 11) << "the copy must stay whole";
    EXPECT_TRUE(FileTools::exists(locked));
    setImmutable(0);
}

// A full disk under the quarantine: the restore cannot record what it does, so it moves
// nothing, stops at once and says what to do; once there is room it restores everything.
TEST_F(QuarantineTest, AFullQuarantineDiskStopsTheRestoreAndSaysWhatToDo) {
    // A scratch file system of "1m" holds the quarantine, while the items live in the home tree on
    // another file system.
    fixture::ScratchMount scratch("1m");
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    const QuarantineStore small{scratch.tree().folder("quarantine"), 7};
    const std::vector<ScanItem> items{item("a.txt", 1000), item("b.txt", 1000),
                                      item("c.txt", 1000)};
    const auto batch = small.quarantine(items, {}, {}, "n");
    ASSERT_EQ(batch.items.size(), 3u);

    const auto filler = scratch.tree().path("filler");
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // 4 KiB blocks are written until a write fails, then single bytes until the last bit of space
    // is gone too, so the quarantine disk is completely full.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);

    // With no room to record what it does, the restore moves nothing and stops with
    // quarantineDiskFull, and all three items stay listed as remaining.
    const auto full = small.restore(std::nullopt);
    EXPECT_EQ(full.restored, 0);
    ASSERT_TRUE(full.stopped);
    EXPECT_EQ(*full.stopped, quarantineDiskFull);
    for (const auto& one : items) {
        EXPECT_FALSE(FileTools::exists(one.path)) << one.path;
    }
    ASSERT_EQ(fixture::wholeBatches(small).size(), 1u);
    EXPECT_EQ(fixture::wholeBatches(small)[0].remainingItems().size(), 3u);

    std::filesystem::remove(filler);
    // Once the filler is removed, the same call restores all three items and does not stop.
    const auto room = small.restore(std::nullopt);
    EXPECT_EQ(room.restored, 3);
    EXPECT_FALSE(room.stopped);
    for (const auto& one : items) {
        EXPECT_TRUE(FileTools::exists(one.path)) << one.path;
    }
    EXPECT_EQ(fixture::wholeBatches(small)[0].remainingItems().size(), 0u);
}
