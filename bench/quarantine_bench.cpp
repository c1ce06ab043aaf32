// Fills the quarantine of $HOME with ITEMS items in batches of PER_BATCH, in the form Kelvane
// writes (a record and an empty payload file per item, a summary per batch in the index), so
// bench/run can time kelvane-cli against a quarantine of any size without cleaning a million
// files first.
//
//   kelvane-bench-quarantine fill ITEMS PER_BATCH

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/AppPaths.h"
#include "platform/FileIO.h"
#include "platform/PathText.h"
#include "platform/Uuid.h"
#include "quarantine/QuarantineStore.h"
#include "support/JsonFile.h"

using namespace kelvane;

namespace {

// An existing folder counts as made, so a second run can reuse the root; any other failure ends
// the program with status 1.
void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "fill") {
        std::fprintf(stderr, "usage: kelvane-bench-quarantine fill ITEMS PER_BATCH\n");
        return 2;
    }
    // Counts are clamped: a negative total makes no batches and an empty index, and perBatch is at
    // least 1 so the loop advances. For example, total 10 with perBatch 4 makes batches starting
    // at 0, 4 and 8, holding 4, 4 and 2 items.
    const auto total = std::max(std::atoll(argv[2]), 0LL);
    const auto perBatch = std::max(std::atoll(argv[3]), 1LL);
    AppPaths::ensureSupportDirectory();
    const auto root = AppPaths::quarantineDirectory();
    makeFolder(root);
    // Every batch shares one creation time in whole seconds, and each one expires seven days after
    // it.
    const auto created = std::chrono::floor<std::chrono::seconds>(now());
    auto index = json::Json::array();
    for (long long first = 0; first < total; first += perBatch) {
        QuarantineBatch batch;
        batch.id = platform::makeUUID();
        batch.createdAt = created;
        batch.expiresAt = created + std::chrono::hours(24 * 7);
        batch.note = "Bench batch";
        const auto folder = path::appending(root, batch.id);
        makeFolder(folder);
        makeFolder(path::appending(folder, "payload"));
        // The min stops the last batch at total instead of going a full perBatch.
        for (long long i = first; i < std::min(first + perBatch, total); ++i) {
            QuarantineEntry entry;
            entry.id = platform::makeUUID();
            entry.originalPath = path::appending(
                AppPaths::home(), "bench-gone/" + std::to_string(first) + "/f" + std::to_string(i));
            // The stored name's index counts from 0 again in each batch, so it runs 0 to 3 in
            // every full batch of 4.
            entry.storedName = QuarantineStore::storedName(static_cast<std::size_t>(i - first),
                                                           entry.id, "f" + std::to_string(i));
            entry.size = 4096;
            entry.modified = created;
            entry.ruleID = "bench";
            const auto payload = path::appending(folder, "payload/" + entry.storedName);
            // O_EXCL makes a payload that already exists fail the run instead of being reused; the
            // file is left empty.
            const int fd = ::open(payload.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                std::perror(payload.c_str());
                return 1;
            }
            ::close(fd);
            batch.items.push_back(std::move(entry));
        }
        // The batch is counted after all its items are added, before it is written and summarised.
        batch.recount();
        jsonfile::write(path::appending(folder, "batch.json"), batch.toJson());
        index.push_back(batch.summaryJson());
    }
    // The index is written once, after every batch folder, with one summary per batch in the order
    // they were made.
    jsonfile::write(path::appending(root, "index.json"), index);
    std::printf("%lld items in %zu batches\n", total, index.size());
    return 0;
}
