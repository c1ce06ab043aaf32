/*
 * Tests for HistoryStore, which keeps clean-history entries as JSON at AppPaths::historyFile().
 * Each test builds a store on that path inside the HomeTest home, writes through add or save, then
 * reads back through entries() or the raw file text. The tests cover the first write creating the
 * file and the quarantine folder, newest-first order with a cap, a whole file being rejected over
 * one malformed entry, and two processes adding at the same time.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "HomeTest.h"
#include "TempTree.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "platform/FileIO.h"
#include "quarantine/HistoryStore.h"

using namespace kelvane;

namespace {

class HistoryStoreTest : public fixture::HomeTest {
  protected:
    // Bypasses the store so a test can put any text at the history path. The support directory is
    // made first because an ofstream does not create missing parent folders, and without them the
    // write would fail silently.
    void write(const std::string& file, const std::string& text) {
        AppPaths::ensureSupportDirectory();
        std::ofstream(file) << text;
    }
};

// Builds an entry from n alone, so two calls with the same n compare equal and different n give
// distinct ids and dates. The batch defaults to "B"; passing nullopt gives an entry without one.
CleanHistoryEntry entry(int n, std::optional<std::string> batch = "B") {
    return CleanHistoryEntry{"ID-" + std::to_string(n),
                             Date{std::chrono::seconds{1'700'000'000 + n}},
                             1000 * n,
                             n,
                             {"Logs", "Trash"},
                             "Junk clean",
                             std::move(batch)};
}

}  // namespace

// An entry without a batch must leave the batchID key out of the written JSON entirely. The date
// is checked in its written string form.
TEST_F(HistoryStoreTest, FirstAddCreatesTheFileAndAbsentBatchIsLeftOut) {
    const HistoryStore store{AppPaths::historyFile()};
    EXPECT_TRUE(store.entries().empty());
    store.add(entry(1, std::nullopt));
    const auto text = platform::readFile(AppPaths::historyFile());
    EXPECT_EQ(text.find("batchID"), std::string::npos);
    EXPECT_NE(text.find("\"date\": \"2023-11-14T22:13:21Z\""), std::string::npos);
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries()[0], entry(1, std::nullopt));
    EXPECT_TRUE(FileTools::isDirectory(AppPaths::quarantineDirectory()));
}

// The file is seeded with 500 entries from 500 down to 1. Adding 501 puts it first and drops ID-1
// off the end, so ID-2 becomes the last entry.
TEST_F(HistoryStoreTest, NewestFirstCappedAtFiveHundred) {
    const HistoryStore store{AppPaths::historyFile()};
    std::vector<CleanHistoryEntry> full;
    for (int i = 500; i >= 1; --i) {
        full.push_back(entry(i));
    }
    store.save(full);
    store.add(entry(501));
    const auto list = store.entries();
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.front().id, "ID-501");
    EXPECT_EQ(list.back().id, "ID-2");
}

// save keeps the order it is given: 1, 3, 2 reads back with ID-3 second. Removing "note" from one
// entry makes entries() return nothing at all, not just the two good entries.
TEST_F(HistoryStoreTest, FileOrderIsKeptAndOneBadEntryEmptiesTheHistoryWhichIsKeptAside) {
    const HistoryStore store{AppPaths::historyFile()};
    store.save({entry(1), entry(3), entry(2)});
    EXPECT_EQ(store.entries()[1].id, "ID-3");
    auto document = json::parse(platform::readFile(AppPaths::historyFile()));
    document[1].erase("note");
    write(AppPaths::historyFile(), document.dump());
    EXPECT_TRUE(store.entries().empty());
    store.add(entry(9));  // starts again, the damaged file kept beside it
    EXPECT_EQ(store.entries().size(), 1u);
    // The unreadable file was set aside byte for byte under the ".damaged" suffix before the fresh
    // file was started.
    EXPECT_EQ(platform::readFile(AppPaths::historyFile() + ".damaged"), document.dump());
}

// The child adds ids from 1000 and the parent ids from 2000, so all 80 are distinct. Finding all
// 80 afterwards shows that no add overwrote the other process's work.
TEST_F(HistoryStoreTest, TwoProcessesAddingAtOnceLoseNothing) {
    const HistoryStore store{AppPaths::historyFile()};
    constexpr int perProcess = 40;
    const int childStatus = fixture::inTwoProcesses([&](bool inChild) {
        for (int i = 0; i < perProcess; ++i) {
            store.add(entry((inChild ? 1000 : 2000) + i));
        }
    });
    EXPECT_EQ(childStatus, 0);
    EXPECT_EQ(store.entries().size(), 2u * perProcess);
}
