// The quarantine's own files are read as untrusted: a damaged or planted index, journal or
// name never leads a path out of the quarantine, and odd file names come back byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "HomeTest.h"
#include "TempTree.h"
#include "WholeBatches.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileIO.h"
#include "platform/FileSystemError.h"
#include "quarantine/QuarantineStore.h"
#include "support/Json.h"

using namespace kelvane;

namespace {

// The fixture gives each test a home from HomeTest and a store over that home's quarantine
// directory with a retention of seven days, plus writeIndex to plant index text by hand.
class QuarantineDamage : public fixture::HomeTest {
  protected:
    void SetUp() override {
        HomeTest::SetUp();
        store = QuarantineStore{AppPaths::quarantineDirectory(), 7};
    }

    void writeIndex(const std::string& text) {
        // The folder must exist before the stream opens: an ofstream whose folder is missing fails
        // without any error, and the test would then run against no index at all.
        AppPaths::ensureSupportDirectory();
        // The text goes in as it is, with no check and no atomic write, so a test can plant broken
        // or hostile JSON as the store's index.
        std::ofstream(store.indexFile()) << text;
    }

    QuarantineStore store;
};

// Builds a one-item batch record by pasting the fields in unescaped, so each case can put exactly
// the text it needs into any field; size is spliced in as a bare JSON number, not a string.
std::string batchJson(const std::string& id, const std::string& storedName,
                      const std::string& originalPath, const std::string& created,
                      const std::string& expires, const std::string& size = "10") {
    return R"({"id": ")" + id + R"(", "createdAt": ")" + created + R"(", "expiresAt": ")" +
           expires + R"(", "note": "n", "items": [{"id": "E", "originalPath": ")" + originalPath +
           R"(", "storedName": ")" + storedName + R"(", "size": )" + size +
           R"(, "modified": "2020-01-01T00:00:00Z", "ruleID": "r"}]})";
}

}  // namespace

TEST_F(QuarantineDamage, PlantedTextsNeverBecomePathsOutsideTheQuarantine) {
    const auto victim = tree.file("Documents/precious.txt", 100);
    const std::string goodID = "0A1B2C3D-0000-4000-8000-000000000001";
    struct Case {
        const char* what;
        std::string batch;
    };
    // The stored-name cases aim at the real victim and expire far in the future, so only the
    // hostile name could get it touched; the climbing-ID case expired a day after it was made, so
    // purgeExpired would act on it if the ID were accepted.
    const Case cases[] = {
        {"a batch ID that climbs out",
         batchJson("../../../..", "0-x", "/tmp/x", "2020-01-01T00:00:00Z", "2020-01-02T00:00:00Z")},
        {"a stored name that climbs out",
         batchJson(goodID, "../../../../Documents/precious.txt", victim, "2020-01-01T00:00:00Z",
                   "2099-01-01T00:00:00Z")},
        {"a stored name with a slash",
         batchJson(goodID, "a/b", victim, "2020-01-01T00:00:00Z", "2099-01-01T00:00:00Z")},
        {"an original path that is not absolute",
         batchJson(goodID, "0-x", "Documents/precious.txt", "2020-01-01T00:00:00Z",
                   "2099-01-01T00:00:00Z")},
        {"an expiry before its creation",
         batchJson(goodID, "0-x", "/tmp/x", "2020-01-02T00:00:00Z", "2020-01-01T00:00:00Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeIndex("[" + c.batch + "]");
        // A batch with one hostile field is dropped whole, so none of the three operations below
        // has anything to act on.
        EXPECT_TRUE(fixture::wholeBatches(store).empty());  // damaged: not acted on
        EXPECT_EQ(store.purgeExpired(), 0);
        EXPECT_EQ(store.restore(std::nullopt).restored, 0);
        EXPECT_TRUE(FileTools::exists(victim));
        // The test root still being a folder shows that no climbing path removed a folder above
        // the quarantine.
        EXPECT_TRUE(FileTools::isDirectory(tree.root()));
    }
    // An ID that is not a batch ID is refused with FileSystemError, and the victim is checked
    // afterwards to show nothing was removed first.
    EXPECT_THROW(store.deletePermanently("../../.."), FileSystemError);
    EXPECT_TRUE(FileTools::exists(victim));
}

TEST_F(QuarantineDamage, HugeSizesAddUpWithoutWrapping) {
    const std::string max = "9223372036854775807";
    writeIndex("[" +
               batchJson("0A1B2C3D-0000-4000-8000-000000000002", "0-x", "/tmp/x",
                         "2020-01-01T00:00:00Z", "2099-01-01T00:00:00Z", max) +
               "]");
    auto batches = fixture::wholeBatches(store);
    ASSERT_EQ(batches.size(), 1u);
    // Duplicating the single item makes recount add the largest int64 size twice; the expected
    // total is that same maximum, so the sum is capped rather than wrapping to a negative number.
    batches[0].items.push_back(batches[0].items[0]);
    batches[0].recount();
    EXPECT_EQ(batches[0].remainingBytes, std::numeric_limits<std::int64_t>::max());
    // A retention of any size gives an expiry after the creation.
    const QuarantineStore forever{AppPaths::quarantineDirectory(),
                                  std::numeric_limits<std::int64_t>::max()};
    // With the largest possible retention, expiresAt must still come after createdAt, so turning
    // days into a duration does not overflow into the past, and purgeExpired finds nothing
    // expired.
    const auto path = tree.file("x", 10);
    const auto batch = forever.quarantine(
        {ScanItem{path, 10, {}, "none", RuleGroup::system, ScanItem::Kind::file}}, {}, {}, "n");
    EXPECT_GT(batch.expiresAt, batch.createdAt);
    EXPECT_EQ(forever.purgeExpired(), 0);
}

TEST_F(QuarantineDamage, NamesThatAreNotUTF8GoAndComeBackByteForByte) {
    // The folder name and two of the file names hold bytes that are not valid UTF-8, while
    // "ok.txt" serves as a plain control case.
    const std::string folder = tree.folder("d\xFF");
    const std::string names[] = {"caf\xE9.txt", "\x80\x81", "ok.txt"};
    std::vector<ScanItem> items;
    for (const auto& name : names) {
        const auto path = folder + "/" + name;
        // Each file holds its own name as content, so the read after the restore shows every file
        // came back under the exact name it left with.
        std::ofstream(path) << name;
        items.push_back(ScanItem{path, 1, {}, "none", RuleGroup::system, ScanItem::Kind::file});
    }
    store.quarantine(items, {}, {}, "n");
    const auto text = platform::readFile(store.indexFile());
    // The index must be valid UTF-8, yet originalPath below reads back equal to the raw bytes, so
    // the stored form has to decode back to exactly those bytes.
    EXPECT_TRUE(json::isValidUTF8(text));
    const auto listed = fixture::wholeBatches(store).at(0).items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(listed[i].originalPath, items[i].path);
        EXPECT_TRUE(json::isValidUTF8(listed[i].storedName));
    }
    EXPECT_EQ(store.restore(std::nullopt).restored, 3);
    for (const auto& name : names) {
        std::ifstream in(folder + "/" + name);
        std::stringstream read;
        read << in.rdbuf();
        EXPECT_EQ(read.str(), name);
    }
    // Three entries means the restore made no extra copies beside the originals.
    EXPECT_EQ(platform::listDirectory(folder).value().size(), 3u);
}
