// kelvane-cli run as a process over the test's temporary home: its JSON, its exit statuses,
// its questions and Ctrl-C.

#include <gtest/gtest.h>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HomeTest.h"
#include "LoopVolume.h"
#include "ScratchMount.h"
#include "TempTree.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "support/Json.h"

using namespace kelvane;
using json::Json;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    Json json() const { return Json::parse(out); }
};

// Closes the descriptor only while it is open and then marks it -1, so a second call on the same
// variable does nothing.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Each test runs the built kelvane-cli binary as a child process, then checks its exit status and
// output, and the files it leaves behind under the tree and the AppPaths folders.
class CliTest : public fixture::HomeTest {
  protected:
    // Runs kelvane-cli with `args`, standard input from /dev/null. With `onStderr`, standard
    // error is a terminal whose output is passed to it as it comes, with the child's pid.
    Outcome run(const std::vector<std::string>& args,
                const std::function<void(const std::string&, pid_t)>& onStderr = {}) {
        // err starts at -1 because only one of the two branches below fills it. EXPECT rather than
        // ASSERT is used because gtest's ASSERT macros can only be used in functions returning
        // void, and run returns an Outcome.
        int out[2];
        int err[2] = {-1, -1};
        int ptyMaster = -1;
        EXPECT_EQ(::pipe(out), 0);
        if (onStderr) {
            int ptySlave = -1;
            // The master end stays with the test for reading and the slave end becomes the child's
            // standard error. A terminal there is what makes the CLI draw progress, which a plain
            // pipe does not.
            EXPECT_EQ(::openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr), 0);
            err[0] = ptyMaster;
            err[1] = ptySlave;
        } else {
            EXPECT_EQ(::pipe(err), 0);
        }
        // execv does no PATH lookup, so argv[0] has to be the full path that KELVANE_CLI gives.
        std::vector<std::string> argv{KELVANE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t child = ::fork();
        // In the child, standard input comes from /dev/null, so any confirmation question finds no
        // terminal and no answer. This is why commands that move files need --yes here.
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            // execv takes a null-terminated array of non-const char pointers. These point into
            // argv's strings, which stay alive until exec replaces the process.
            std::vector<char*> raw;
            for (auto& a : argv) {
                raw.push_back(a.data());
            }
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        // The parent must drop its copies of the write ends, or reads would never see end-of-file
        // and the loop would never end. For the terminal, once the child exits and the slave is
        // closed everywhere, reading the master fails, and that counts as closed below.
        closeFd(out[1]);
        closeFd(err[1]);
        Outcome result;
        std::string errSeen;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        // Counts the streams still open. The loop runs until both standard output and standard
        // error report end-of-file or an error.
        int open = 2;
        while (open > 0) {
            // A minute with no output, or a failing poll, counts as a hang. The child is killed
            // and then reaped by waitpid below, which gives status 128 + 9 = 137.
            if (::poll(fds, 2, 60'000) <= 0) {
                ADD_FAILURE() << "kelvane-cli did not finish";
                ::kill(child, SIGKILL);
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // Closed slots are kept at -1, which poll ignores, and slots without an event are
                // skipped.
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char buffer[4096];
                const auto got = ::read(fds[i].fd, buffer, sizeof buffer);
                // Zero means end-of-file. A negative result is an error, such as the one the
                // terminal master gives after the child exits. Either one closes that stream.
                if (got <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
                // The callback gets all the standard error collected so far, not just this chunk,
                // so it can find text that arrived split across two reads.
                if (i == 1 && onStderr) {
                    onStderr(result.err, child);
                }
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A normal exit keeps its code, and a death by signal becomes 128 plus the signal number.
        // For example, SIGINT (2) gives 130 and SIGKILL (9) gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    // A catalogue of two rules over fixture folders, in two groups.
    std::string catalogue() {
        // The catalogue has two rules. logs takes *.log files under Logs in the system group, and
        // dumps takes *.dmp files under Dumps in the developer group. minAgeDays is 0, so files
        // the test has just created already qualify.
        const auto file = tree.path("rules.json");
        const auto rule = [&](const std::string& id, const std::string& folder,
                              const std::string& include, const std::string& group) {
            return Json{{"id", id},
                        {"name", id + " files"},
                        {"group", group},
                        {"path", tree.path(folder)},
                        {"includes", Json::array({include})},
                        {"excludes", Json::array()},
                        {"minAgeDays", 0},
                        {"defaultEnabled", true},
                        {"granularity", "files"},
                        {"safety", "safe"},
                        {"note", ""},
                        {"requiresFullDiskAccess", false},
                        {"allowsUserContent", false}};
        };
        // The temporary ofstream is flushed and closed at the end of this full expression, so the
        // file is complete before its path is returned.
        std::ofstream(file) << Json{{"version", 1},
                                    {"rules",
                                     Json::array({rule("logs", "Logs", "*.log", "system"),
                                                  rule("dumps", "Dumps", "*.dmp", "developer")})}}
                                   .dump();
        return file;
    }
};

}  // namespace

// Of the three files only the two .log files match: 8192 + 4096 = 12288 bytes, reported as 12 KB.
// Dumps is never created, so the second rule returns an empty list and no error.
TEST_F(CliTest, ScansAFixtureCatalogueAsJson) {
    tree.file("Logs/a.log", 8192);
    tree.file("Logs/b.log", 4096);
    tree.file("Logs/c.txt", 4096);
    const auto r = run({"scan", "--rules", catalogue(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = r.json();
    ASSERT_EQ(doc["results"].size(), 2u);
    EXPECT_EQ(doc["results"][0]["rule"]["id"], "logs");
    ASSERT_EQ(doc["results"][0]["items"].size(), 2u);
    EXPECT_EQ(doc["results"][0]["items"][0]["ruleID"], "logs");
    EXPECT_TRUE(doc["results"][0]["items"][0].contains("modified"));
    EXPECT_FALSE(doc["results"][0].contains("error"));
    EXPECT_TRUE(doc["results"][1]["items"].empty());  // a missing rule folder is no error
    EXPECT_EQ(doc["itemCount"], 2);
    EXPECT_EQ(doc["totalBytes"], 12288);
    EXPECT_EQ(doc["cancelled"], false);
    EXPECT_EQ(doc["notice"], "Found 12 KB in 2 items.");
    EXPECT_TRUE(r.err.empty()) << r.err;  // no progress display without a terminal

    // The fixture catalogue's choices were not saved over the user's settings.
    EXPECT_FALSE(FileTools::exists(AppPaths::settingsFile()));
}

// Each group line gives the group's display name, its size and its item count, padded into
// columns. One dump makes the singular "1 item", and the total line adds 12 KB and 4 KB to make 16
// KB in 3 items.
TEST_F(CliTest, ASummaryGivesEachGroupAndTheTotalWithoutTheItems) {
    tree.file("Logs/a.log", 8192);
    tree.file("Logs/b.log", 4096);
    tree.file("Dumps/core.dmp", 4096);
    const auto r = run({"scan", "--summary", "--rules", catalogue()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "System and logs  12 KB  in 2 items\n"
              "Developer tools   4 KB  in 1 item\n"
              "Total            16 KB  in 3 items\n"
              "\n"
              "Found 16 KB in 3 items.\n");
}

// --min-mb 1 keeps the 3 MiB and 2 MiB files and drops the 1 KiB one. The largest comes first.
TEST_F(CliTest, LargeFilesKeepTheirBudgets) {
    tree.file("Big/one", 3 * 1024 * 1024);
    tree.file("Big/two", 2 * 1024 * 1024);
    tree.file("Big/small", 1024);
    const auto all = run({"large", "--root", tree.path("Big"), "--min-mb", "1", "--json"});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(all.json()["items"].size(), 2u);
    EXPECT_EQ(all.json()["items"][0]["path"], tree.path("Big/one"));
    EXPECT_EQ(all.json()["truncated"], false);
    EXPECT_EQ(all.json()["notice"], "Found 2 items over 1 MB.");

    // A limit of 1 keeps only one of the two qualifying files and marks the list truncated.
    const auto capped = run(
        {"large", "--root", tree.path("Big"), "--min-mb", "1", "--result-limit", "1", "--json"});
    ASSERT_EQ(capped.status, 0) << capped.err;
    EXPECT_EQ(capped.json()["items"].size(), 1u);
    EXPECT_EQ(capped.json()["truncated"], true);

    // The files were just written, so none is older than 30 days and the notice reports that
    // nothing was found.
    const auto none = run({"large", "--root", tree.path("Big"), "--min-mb", "1",
                           "--older-than-days", "30", "--json"});
    EXPECT_EQ(none.json()["notice"], "No files over 1 MB were found.");

    // A root that does not exist ends with status 1 and a JSON error instead of an empty result.
    const auto missing = run({"large", "--root", tree.path("Nowhere"), "--json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.json()["error"].get<std::string>().find("is not a folder."),
              std::string::npos);
}

// a, b and c have the same content, a-link is a second name for a, and other is expected to
// differ. All five are scanned. a and a-link count as the two skipped hard links, which leaves b
// and c as the group. Reclaimable space is one copy: 2 MiB.
TEST_F(CliTest, DuplicatesComeInGroupsWithCounters) {
    const auto first = tree.file("Media/a", 2 * 1024 * 1024);
    std::filesystem::copy_file(first, tree.path("Media/b"));
    std::filesystem::copy_file(first, tree.path("Media/c"));
    tree.hardlink("Media/a-link", "Media/a");
    tree.file("Media/other", 2 * 1024 * 1024);
    const auto r = run({"duplicates", "--root", tree.path("Media"), "--min-mb", "1", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = r.json();
    ASSERT_EQ(doc["groups"].size(), 1u);
    EXPECT_EQ(doc["groups"][0]["files"].size(), 2u);  // the hard-linked pair is skipped
    // The hash is 64 characters long, the length of a SHA-256 digest written in hex.
    EXPECT_EQ(doc["groups"][0]["hash"].get<std::string>().size(), 64u);
    EXPECT_EQ(doc["groups"][0]["size"], 2 * 1024 * 1024);
    EXPECT_EQ(doc["skippedHardLinks"], 2);
    EXPECT_EQ(doc["scannedFiles"], 5);
    EXPECT_EQ(doc["reclaimableBytes"], 2 * 1024 * 1024);
    EXPECT_EQ(doc["notice"], "Found 1 duplicate group.");
}

// The three children are 64 KiB, 16 KiB and 4 KiB. --max-children 2 keeps the two largest, largest
// first, and flags the listing as capped.
TEST_F(CliTest, MapsOneFolderLevel) {
    tree.file("Map/big/x", 64 * 1024);
    tree.file("Map/mid/y", 16 * 1024);
    tree.file("Map/small", 4096);
    const auto r = run({"map", tree.path("Map"), "--max-children", "2", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = r.json();
    EXPECT_EQ(doc["path"], tree.path("Map"));
    EXPECT_EQ(doc["isCapped"], true);
    ASSERT_EQ(doc["children"].size(), 2u);
    EXPECT_EQ(doc["children"][0]["name"], "big");
    EXPECT_EQ(doc["children"][0]["isDirectory"], true);
    EXPECT_EQ(doc["children"][0]["size"], 64 * 1024);
}

// The clean moves a.log to quarantine. The notice names a 7-day restore window, which is the
// retention in effect because no setting was changed.
TEST_F(CliTest, ACleanCanBeListedRestoredAndFoundInTheHistory) {
    const auto log = tree.file("Logs/a.log", 8192);
    const auto rules = catalogue();
    const auto clean = run({"clean", "--rules", rules, "--yes", "--json"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.json()["notice"], "Moved 8 KB to quarantine. Restore it within 7 days.");
    EXPECT_FALSE(FileTools::exists(log));

    const auto list = run({"quarantine", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(list.json()["batches"].size(), 1u);
    const auto batch = list.json()["batches"][0];
    EXPECT_EQ(batch["note"], "Junk clean");
    EXPECT_EQ(batch["itemCount"], 1);
    EXPECT_FALSE(batch.contains("items"));  // a listing stays small however big its batches
    // Asking for one batch by its full ID returns its items, which the summary listing leaves out.
    // The text form also accepts an 8-character prefix of the ID.
    const auto whole = run({"quarantine", "list", batch["id"].get<std::string>(), "--json"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.json()["batch"]["items"][0]["originalPath"], log);
    const auto lines = run({"quarantine", "list", batch["id"].get<std::string>().substr(0, 8)});
    EXPECT_NE(lines.out.find("/a.log  "), std::string::npos) << lines.out;
    EXPECT_EQ(batch["id"], clean.json()["batch"]["id"]);

    const auto id = batch["id"].get<std::string>();
    const auto restore = run({"quarantine", "restore", id.substr(0, 8), "--json"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(restore.json()["notice"], "Restored 1 item.");
    EXPECT_TRUE(FileTools::exists(log));
    // The batch was already restored, so a second restore finds nothing to bring back and exits 1.
    const auto again = run({"quarantine", "restore", id});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("Nothing could be restored."), std::string::npos);

    // The history entry points to the same batch and lists the category of the rule that matched,
    // by its display name.
    const auto history = run({"history", "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    ASSERT_EQ(history.json()["history"].size(), 1u);
    EXPECT_EQ(history.json()["history"][0]["batchID"], id);
    EXPECT_EQ(history.json()["history"][0]["categories"], Json::array({"System and logs"}));
}

// Both the folder and the file name contain a lone 0xE9 byte, which is not valid UTF-8. 2 << 20
// bytes is 2 MiB, which clears --min-mb 1.
TEST_F(CliTest, NamesThatAreNotUTF8KeepTheirBytesThroughScanMoveListAndRestore) {
    const std::string folder = tree.folder(
        "Old\xE9"
        "archive");
    const auto file = tree.file(
        "Old\xE9"
        "archive/caf\xE9.bin",
        2 << 20);
    const auto large = run({"large", "--root", folder, "--min-mb", "1", "--json"});
    ASSERT_EQ(large.status, 0) << large.err;
    // The JSON stays valid UTF-8 throughout, and requireBytes recovers the exact original bytes of
    // the path.
    EXPECT_TRUE(json::isValidUTF8(large.out));
    const auto item = large.json()["items"].at(0);
    EXPECT_EQ(json::requireBytes(item, "path"), file);  // the readable text plus the exact bytes

    ASSERT_EQ(run({"move", file, "--yes"}).status, 0);
    EXPECT_FALSE(FileTools::exists(file));
    const auto id = run({"quarantine", "list", "--json"}).json()["batches"].at(0)["id"];
    const auto list = run({"quarantine", "list", id.get<std::string>(), "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto batch = list.json()["batch"];
    EXPECT_EQ(json::requireBytes(batch["items"].at(0), "originalPath"), file);
    ASSERT_EQ(run({"quarantine", "restore", batch["id"].get<std::string>()}).status, 0);
    EXPECT_TRUE(FileTools::exists(file));
}

// Two files are moved in one batch. Then lost's stored copy is deleted from the quarantine folder
// (the batch ID, then payload, then its storedName), so only kept can be restored.
TEST_F(CliTest, APartlyFailedRestoreNamesEachFailureAndFails) {
    const auto kept = tree.file("Stuff/kept.bin", 4096);
    const auto lost = tree.file("Stuff/lost.bin", 4096);
    ASSERT_EQ(run({"move", kept, lost, "--yes"}).status, 0);
    const auto id =
        run({"quarantine", "list", "--json"}).json()["batches"].at(0)["id"].get<std::string>();
    const auto batch = run({"quarantine", "list", id, "--json"}).json()["batch"];
    for (const auto& entry : batch["items"]) {
        if (entry["originalPath"] == lost) {
            std::filesystem::remove(AppPaths::quarantineDirectory() + "/" + id + "/payload/" +
                                    entry["storedName"].get<std::string>());
        }
    }
    // Eight characters of the ID in either case name the batch.
    auto prefix = id.substr(0, 8);
    // The prefix is lowercased to show that matching a batch ignores case.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto r = run({"quarantine", "restore", prefix});
    // One failure makes the whole restore exit 1. The count summary goes to standard output and
    // each failed path is named on standard error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Restored 1 item. 1 item could not be restored."), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(lost + " could not be restored."), std::string::npos) << r.err;
    EXPECT_TRUE(FileTools::exists(kept));
}

TEST_F(CliTest, AMoveThatHappenedIsASuccessEvenWhenTheHistoryCouldNotBeWritten) {
    // A file written beneath the history file's path turns that path into a folder, so the history
    // cannot be written there.
    fixture::TempTree::writeFile(AppPaths::historyFile() + "/in-the-way", 1, std::nullopt);
    const auto file = tree.file("Stuff/old.iso", 4096);
    const auto r = run({"move", file, "--yes"});
    // The move itself still succeeds with status 0. The failed history write is only reported as a
    // warning on standard error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(FileTools::exists(file));
    EXPECT_NE(r.err.find("not added to the history"), std::string::npos) << r.err;
}

TEST_F(CliTest, MovingAProtectedPathIsRefusedAndEveryRefusalIsTold) {
    // A key under .ssh is protected, so a move that takes nothing exits 1, with each refusal given
    // its path and reason.
    const auto key = tree.file(".ssh/id_ed25519", 512);
    const auto r = run({"move", key, "--yes", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.json()["error"], "No items could be moved to quarantine.");
    EXPECT_EQ(r.json()["refused"].at(0)["path"], key);
    EXPECT_EQ(r.json()["refused"].at(0)["reason"], "the item is protected.");
    EXPECT_TRUE(FileTools::exists(key));
    // Kelvane's own folders are never taken, its settings no more than its quarantine.
    run({"settings", "set", "retentionDays", "14"});
    const auto own = run({"move", AppPaths::configDirectory(), "--yes", "--json"});
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.json()["refused"].at(0)["reason"], "the item is protected.");
    EXPECT_TRUE(FileTools::exists(AppPaths::settingsFile()));
    const auto plain = run({"move", key, "--yes"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("1 item stayed where it was:\n  ~/.ssh/id_ed25519: the item is "
                             "protected."),
              std::string::npos)
        << plain.out;

    // Some moved, some stayed: a success that lists what stayed, in the batch too.
    const auto file = tree.file("Downloads/film.mkv", 4096);
    // One ordinary file and 22 protected keys. The film moves, the keys stay, and the run still
    // exits 0.
    std::vector<std::string> args{"move", file};
    for (int i = 0; i < 22; ++i) {
        args.push_back(tree.file(".gnupg/key" + std::to_string(i), 16));
    }
    args.insert(args.end(), {"--note", "Old film", "--yes"});
    auto json = args;
    json.push_back("--json");
    const auto moved = run(json);
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.json()["batch"]["note"], "Old film");
    // A move of chosen paths files the batch under Large files in the history.
    EXPECT_EQ(moved.json()["history"]["categories"], Json::array({"Large files"}));
    EXPECT_EQ(moved.json()["refused"].size(), 22u);
    // The batch counts all 22 refusals but keeps only 20 of them in skipped. The text listing
    // below also stops at 20 and ends with "…and 2 more".
    EXPECT_EQ(moved.json()["batch"]["skippedCount"], 22);
    EXPECT_EQ(moved.json()["batch"]["skipped"].size(), 20u);
    EXPECT_TRUE(
        moved.json()["notice"].get<std::string>().ends_with(" 22 items stayed where they were."));

    // The film was moved by the run before, so it is created again before the text-mode run of the
    // same arguments.
    tree.file("Downloads/film.mkv", 4096);
    const auto text = run(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n22 items stayed where they were:\n  ~/.gnupg/key0: the item is "
                            "protected.\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  …and 2 more.\n"), std::string::npos) << text.out;
    const auto listed = run({"quarantine", "list", "--json"}).json()["batches"].at(0);
    EXPECT_EQ(listed["skippedCount"], 22);
}

// With no --yes and standard input from /dev/null, both clean and move stop with status 1 and a
// hint. Nothing moves and no batch is made.
TEST_F(CliTest, NothingMovesWithoutAnswerWhenThereIsNoTerminal) {
    const auto log = tree.file("Logs/a.log", 8192);
    const auto file = tree.file("Downloads/x.iso", 4096);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"clean", "--rules", catalogue()}, {"move", file}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("Add --yes"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(FileTools::exists(log));
    EXPECT_TRUE(FileTools::exists(file));
    EXPECT_EQ(run({"quarantine", "--json"}).json()["batches"].size(), 0u);
}

// Each bad command line must exit with status 2, and standard error must contain the expected text
// naming the problem.
TEST_F(CliTest, UsageErrorsNameTheBadArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"large", "--min-mb", "lots"}, "--min-mb: expected a whole number, got 'lots'"},
        {{"scan", "--fast"}, "unknown option --fast"},
        {{"map", "--max-children"}, "--max-children needs a value"},
        {{"settings", "set", "colour", "blue"}, "unknown setting 'colour'"},
        {{"settings", "schedule", "hourly"}, "MODE: expected manual, daily or weekly"},
        {{"quarantine", "restore"}, "missing BATCH"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        // An empty path is no path, never the working folder (no --yes: nothing could move).
        {{"move", ""}, "an empty path names no file or folder"},
        {{"map", ""}, "an empty path names no file or folder"},
        {{"large", "--root", ""}, "an empty path names no file or folder"},
        {{"settings", "ignore", "add", ""}, "an empty path names no file or folder"},
        {{"settings", "set", "largeFileRoot", ""}, "an empty path names no file or folder"},
        {{"settings", "set", "retentionDays", "-1"},
         "retentionDays: -1 is out of range (1 to 36500)"},
        {{"settings", "set", "retentionDays", "36501"}, "is out of range (1 to 36500)"},
        {{"settings", "schedule", "weekly", "9:00", "9"}, "is out of range (1 to 7)"},
        {{"quarantine", "restore", ""}, "missing BATCH"},
        {{"quarantine", "delete", "0", "--yes"}, "give at least the first 8 characters"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // --help on a subcommand prints that subcommand's usage on standard output and exits 0.
    const auto help = run({"duplicates", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kelvane-cli duplicates"), std::string::npos);
}

// Each command saves on its own run, so reading the settings back in a separate process proves
// they were written. friday comes back as weekday 6, which places Sunday at 1 in the 1-to-7 range.
TEST_F(CliTest, SettingsAndTheScheduleAreSaved) {
    ASSERT_EQ(run({"settings", "set", "retentionDays", "14"}).status, 0);
    ASSERT_EQ(run({"settings", "ignore", "add", tree.path("Keep")}).status, 0);
    ASSERT_EQ(run({"settings", "schedule", "weekly", "07:45", "friday"}).status, 0);
    const auto r = run({"settings", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.json()["settings"]["retentionDays"], 14);
    EXPECT_EQ(r.json()["settings"]["ignoreList"], Json::array({tree.path("Keep")}));
    EXPECT_EQ(r.json()["schedule"]["mode"], "weekly");
    EXPECT_EQ(r.json()["schedule"]["hour"], 7);
    EXPECT_EQ(r.json()["schedule"]["minute"], 45);
    EXPECT_EQ(r.json()["schedule"]["weekday"], 6);
    // Removing a path that was never on the ignore list exits 1.
    EXPECT_EQ(run({"settings", "ignore", "remove", tree.path("Elsewhere")}).status, 1);
}

// Every setting command must exit 1, name settings.json, and never print the new value as if it
// had taken effect.
TEST_F(CliTest, ASettingThatCouldNotBeSavedIsAnError) {
    // A folder where the settings file belongs: the write cannot land.
    fixture::TempTree::writeFile(AppPaths::settingsFile() + "/in-the-way", 1, std::nullopt);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"settings", "set", "retentionDays", "14"},
                                               {"settings", "ignore", "add", tree.path("Keep")},
                                               {"settings", "set", "rule:user-cache", "off"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_NE(r.err.find("settings.json"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("14"), std::string::npos) << "the unsaved value was shown as set";
    }
}

// 100 folders of 400 empty files each make 40,000 entries, so the walk is still running when the
// signal comes.
TEST_F(CliTest, CtrlCStopsARunningScan) {
    // Enough entries that the scan is still walking when the signal arrives.
    for (int d = 0; d < 100; ++d) {
        const auto folder = tree.folder("Crowd/d" + std::to_string(d));
        for (int i = 0; i < 400; ++i) {
            ::close(::open((folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
        }
    }
    bool interrupted = false;
    const auto r = run({"large", "--root", tree.path("Crowd"), "--min-mb", "1"},
                       [&](const std::string& err, pid_t child) {
                           if (!interrupted && err.find(" checked") != std::string::npos) {
                               interrupted = true;
                               ::kill(child, SIGINT);
                           }
                       });
    ASSERT_TRUE(interrupted) << r.err;
    // Status 1 rather than 130 shows the CLI catches the interrupt, reports that the scan stopped
    // and exits normally.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Large files: "), std::string::npos);  // the progress line
    EXPECT_NE(r.err.find("Large file scan stopped."), std::string::npos) << r.err;
}

TEST_F(CliTest, DuplicatesShareTheirStorageWhereTheFileSystemCan) {
    // The test runs on an XFS loop volume and is skipped when the volume cannot be set up.
    fixture::LoopVolume volume(fixture::LoopVolume::Kind::xfs);
    if (!volume.ready()) {
        GTEST_SKIP() << volume.why();
    }
    const auto data = fixture::incompressible(2 * 1024 * 1024, 12);
    fixture::writeBytes(volume.path("a"), data);
    fixture::writeBytes(volume.path("b"), data);
    const std::vector<std::string> share{"duplicates", "--root",  volume.root(), "--min-mb",
                                         "1",          "--share", "--json"};
    // Sharing storage changes files, so without --yes and with no terminal to ask it is refused
    // with status 1.
    const auto unasked = run(share);
    EXPECT_EQ(unasked.status, 1);
    EXPECT_NE(unasked.err.find("Add --yes"), std::string::npos) << unasked.err;

    auto yes = share;
    yes.push_back("--yes");
    const auto r = run(yes);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = r.json();
    // One group of two 2 MiB files frees one copy's worth of space, and both files keep the same
    // content.
    EXPECT_EQ(doc["freed"], 2 * 1024 * 1024);
    ASSERT_EQ(doc["shared"].size(), 1u);
    EXPECT_EQ(doc["stayed"].size(), 0u);
    EXPECT_EQ(fixture::sha256Of(volume.path("a")), fixture::sha256Of(volume.path("b")));
    // Running again finds the pair already sharing its storage, and says so both in JSON and in
    // the plain listing.
    const auto again = run(yes);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.json()["notice"], "Every group shares its storage already.");
    const auto listed = run({"duplicates", "--root", volume.root(), "--min-mb", "1"});
    EXPECT_NE(listed.out.find("shares its storage already"), std::string::npos) << listed.out;

    // On the scratch mount, when one is available, the CLI is expected to refuse sharing with
    // status 1 and report that the file system cannot do it.
    fixture::ScratchMount scratch;
    if (scratch.mounted()) {
        scratch.tree().file("a", 2 * 1024 * 1024);
        std::filesystem::copy_file(scratch.tree().path("a"), scratch.tree().path("b"));
        const auto refused = run(
            {"duplicates", "--root", scratch.tree().root(), "--min-mb", "1", "--share", "--yes"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("This file system cannot share storage between files."),
                  std::string::npos)
            << refused.err;
    }
}
