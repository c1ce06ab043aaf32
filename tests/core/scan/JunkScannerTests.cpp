/*
 * Exercises CleanScanner's rule-based junk scan against real temporary trees built by TempTree, or
 * by the HomeTest fixture when rule paths start with "~". Small helpers build a CleanRule from a
 * path, filters, minimum age and granularity, make a scanner with a chosen per-rule item limit,
 * and run one rule with a fresh seen-counter, while names flattens the offered items for
 * comparison. The tests cover the static filter matcher, files versus tree granularity, what
 * counts as skipped, the item limit, errors from the rule folder, and scanJunk's order, progress
 * reports, cancellation and handling of places two rules reach. The fixture-based tests add the
 * safety refusals: synced folders, database journals, shared sticky folders, installed
 * applications and running owner programs. The owner tests fork a `sleep` child and poll until it
 * is visible before scanning.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HomeTest.h"
#include "TempTree.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "files/SafetyPolicy.h"
#include "model/RuleCatalogue.h"
#include "platform/DirectoryWalker.h"
#include "platform/Environment.h"
#include "scan/CleanScanner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace kelvane;
using kelvane::fixture::TempTree;

namespace {

// Every rule lands in the applications group and is named "Rule <id>", which the scanJunk tests
// read back as progress titles. The defaults include everything, exclude nothing and set no
// minimum age, so each test states only the filter it checks.
CleanRule rule(std::string id, std::string path, RuleGranularity granularity,
               std::vector<std::string> includes = {"*"}, std::vector<std::string> excludes = {},
               std::int64_t minAgeDays = 0) {
    CleanRule r;
    r.id = std::move(id);
    r.name = "Rule " + r.id;
    r.group = RuleGroup::applications;
    r.path = std::move(path);
    r.includes = std::move(includes);
    r.excludes = std::move(excludes);
    r.minAgeDays = minAgeDays;
    r.granularity = granularity;
    return r;
}

// The second argument is the per-rule item limit that the limit test lowers to 5 and 3; the third
// stays fixed at 2000 here.
CleanScanner scanner(int limit = 8000) {
    return CleanScanner{SafetyPolicy{}, limit, 2000};
}

// Keeps the scanner's order, so a test can either check that order or sort the names first.
std::vector<std::string> names(const RuleScanResult& result) {
    std::vector<std::string> out;
    for (const auto& item : result.items) {
        out.push_back(item.name());
    }
    return out;
}

// Each call starts from a new seen counter, so no count carries over between calls. Paths in
// ignore are refused by the scan and, as the safety test shows, counted as skipped.
RuleScanResult scanOne(const CleanRule& r, int limit = 8000, std::vector<std::string> ignore = {}) {
    std::int64_t seen = 0;
    return scanner(limit).scan(r, ignore, seen);
}

}  // namespace

TEST(MatchesFilters, IncludesOnNameOrRelativePathExcludesOnAnyComponent) {
    const std::string root = "/r";
    struct Case {
        std::vector<std::string> includes, excludes;
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {{}, {}, "/r/a/b.txt", true},
        {{"*.log"}, {}, "/r/deep/x.log", true},
        {{"*.log"}, {}, "/r/deep/x.txt", false},
        {{"deep/*"}, {}, "/r/deep/x.txt", true},    // whole relative path
        {{"deep"}, {}, "/r/deep/x.txt", false},     // includes never look at components
        {{"*"}, {"deep"}, "/r/deep/x.txt", false},  // excludes do
        {{"*"}, {"deep"}, "/r/other/x.txt", true},
        {{"*"}, {"*.tmp"}, "/r/a/b.tmp", false},
        {{"*"}, {"a/b.txt"}, "/r/a/b.txt", false},
        {{"*"}, {"A"}, "/r/a/b.txt", true},  // case-sensitive
        // A pattern with a "/" is anchored, one part per level, and covers what is below.
        {{"*/cache/*"}, {}, "/r/app/cache/a/b.bin", true},
        {{"*/cache/*"}, {}, "/r/app/.mozilla/profile/storage/cache/a.bin", false},
        {{"*/cache/*"}, {}, "/r/app/cache", false},
        {{"*/Service Worker/CacheStorage/*"}, {}, "/r/Code/Service Worker/CacheStorage/a/b", true},
        {{"*"}, {"app/keep"}, "/r/app/keep/x", false},
        {{"*"}, {"app/keep"}, "/r/other/app/keep/x", true},
        {{"*"}, {"*/keep/"}, "/r/app/keep/x", false},
    };
    for (const auto& c : cases) {
        auto r = rule("f", root, RuleGranularity::files, c.includes, c.excludes);
        // For "/r/a/b.txt" this yields "b.txt"; every case path holds a '/', so rfind never
        // returns npos here.
        const auto name = c.path.substr(c.path.rfind('/') + 1);
        EXPECT_EQ(CleanScanner::matchesFilters(c.path, name, r, root), c.expected) << c.path;
    }
}

// The include is *.log with a one-day minimum age. Only young.log is counted as skipped. The empty
// file, the unmatched note, the link and the package are passed over without counting, and hidden
// files are still offered.
TEST(JunkScanFiles, OffersOldMatchingFilesLargestFirstAndCountsTheRest) {
    TempTree tree;
    tree.file("cache/small.log", 5000, 10);
    tree.file("cache/deep/big.log", 50000, 10);
    tree.file("cache/deep/equal-a.log", 20000, 10);
    tree.file("cache/deep/equal-b.log", 20000, 10);
    tree.file("cache/young.log", 5000, 0.5);  // too young: skipped
    tree.file("cache/empty.log", 0, 10);      // never offered, not counted
    tree.file("cache/.hidden.log", 5000, 10);
    tree.file("cache/note.txt", 5000, 10);     // not matched: not counted
    tree.link("cache/link.log", "small.log");  // links are passed over silently
    tree.package("cache/Tool.app");
    tree.age("cache/Tool.app/Contents/Info.bin", 10);

    const auto result =
        scanOne(rule("c", tree.path("cache"), RuleGranularity::files, {"*.log"}, {}, 1));
    auto found = names(result);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], "big.log");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{".hidden.log", "big.log", "equal-a.log",
                                               "equal-b.log", "small.log"}));
    // Largest first; equal sizes in the order the walk met them.
    std::vector<std::string> walkOrder;
    // Records the order in which walkDirectory meets the entries when given no options. The check
    // below compares positions only for items of equal size; a name missing from the walk would
    // get position walkOrder.size().
    platform::walkDirectory(tree.path("cache"), {}, [&](const platform::WalkEntry& entry) {
        walkOrder.emplace_back(entry.name);
        return platform::WalkAction::proceed;
    });
    auto position = [&](const std::string& name) {
        return std::find(walkOrder.begin(), walkOrder.end(), name) - walkOrder.begin();
    };
    for (std::size_t i = 1; i < result.items.size(); ++i) {
        const auto& a = result.items[i - 1];
        const auto& b = result.items[i];
        EXPECT_GE(a.size, b.size);
        if (a.size == b.size) {
            EXPECT_LT(position(a.name()), position(b.name()));
        }
    }
    // Of everything left out, only the too-young file counts here.
    EXPECT_EQ(result.skipped, 1);
    EXPECT_FALSE(result.truncated);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.items[0].kind, ScanItem::Kind::file);
    EXPECT_EQ(result.items[0].ruleID, "c");
    EXPECT_EQ(result.items[0].group, RuleGroup::applications);
}

// Excluding "keep" drops the folder and everything under it. An include of just "keep" offers
// nothing, because "a.bin" and "keep/a.bin" both differ from "keep".
TEST(JunkScanFiles, AnExcludedFolderKeepsEverythingBelowIt) {
    TempTree tree;
    tree.file("cache/keep/a.bin", 100);
    tree.file("cache/other/b.bin", 100);
    EXPECT_EQ(
        names(scanOne(rule("c", tree.path("cache"), RuleGranularity::files, {"*"}, {"keep"}))),
        std::vector<std::string>{"b.bin"});
    EXPECT_TRUE(
        names(scanOne(rule("c", tree.path("cache"), RuleGranularity::files, {"keep"}))).empty());
}

// The file under .git and the file under the ignored folder are both refused and both counted, so
// skipped is 2 while fine.bin is offered.
TEST(JunkScanFiles, SafetyRefusalsAreCounted) {
    TempTree tree;
    tree.file("cache/repo/.git/objects/pack.bin", 100);
    tree.file("cache/ignored/x.bin", 100);
    tree.file("cache/fine.bin", 100);
    const auto result = scanOne(rule("c", tree.path("cache"), RuleGranularity::files), 8000,
                                {tree.path("cache/ignored")});
    EXPECT_EQ(names(result), std::vector<std::string>{"fine.bin"});
    EXPECT_EQ(result.skipped, 2);
}

// With tree granularity each direct child is offered at most once: Folder as a folder item whose
// size is the allocated size of everything in it, and old.txt as a file. Folder comes first
// because it is larger (two 30000-byte files against 5000). The empty includes match everything,
// as in the first filter case.
TEST(JunkScanTree, EachChildOnceWithFoldersMeasuredWhole) {
    TempTree tree;
    tree.file("Trash/old.txt", 5000);
    tree.file("Trash/Folder/a.bin", 30000);
    tree.file("Trash/Folder/b/c.bin", 30000);
    tree.package("Trash/Old.app");
    tree.link("Trash/link", "old.txt");
    tree.folder("Trash/empty");
    const auto result = scanOne(rule("t", tree.path("Trash"), RuleGranularity::tree, {}));
    EXPECT_EQ(names(result), (std::vector<std::string>{"Folder", "old.txt"}));
    EXPECT_EQ(result.items[0].kind, ScanItem::Kind::folder);
    EXPECT_EQ(result.items[0].size, FileTools::allocatedSize(tree.path("Trash/Folder")));
    EXPECT_EQ(result.skipped, 2);  // the package and the link; the empty folder is not counted
}

// The minimum age is seven days. old-folder and its contents are 30 days old and are offered,
// while new.bin at 0.1 days is skipped. The link is refused by the policy before any age test, so
// it adds one to skipped, not two.
TEST(JunkScanTree, AnOldChildIsOfferedAndPolicyComesFirst) {
    TempTree tree;
    tree.file("t/old-folder/old-file.bin", 100, 30);
    tree.age("t/old-folder", 30);
    tree.file("t/new.bin", 100, 0.1);
    tree.link("t/young-link", "new.bin");  // refused by the policy, and counted once
    const auto result = scanOne(rule("t", tree.path("t"), RuleGranularity::tree, {}, {}, 7));
    EXPECT_EQ(names(result), std::vector<std::string>{"old-folder"});
    EXPECT_EQ(result.skipped, 2);
}

// Five equal files. With a limit of 5 all fit and nothing is marked truncated. With a limit of 3
// the two left out show up only in moreCount and in moreBytes, which is 2 × the allocated size of
// one file. Both granularities behave the same way.
TEST(JunkScanLimits, WhatTheLimitLeavesOutIsCountedNotListed) {
    TempTree tree;
    for (int i = 0; i < 5; ++i) {
        tree.file("c/f" + std::to_string(i), 100);
    }
    const auto each = FileTools::allocatedSize(tree.path("c/f0"));
    for (const auto granularity : {RuleGranularity::files, RuleGranularity::tree}) {
        const auto atLimit = scanOne(rule("c", tree.path("c"), granularity), 5);
        EXPECT_EQ(atLimit.items.size(), 5u);
        EXPECT_FALSE(atLimit.truncated);  // all there is fits
        EXPECT_EQ(atLimit.moreCount, 0);
        const auto below = scanOne(rule("c", tree.path("c"), granularity), 3);
        EXPECT_EQ(below.items.size(), 3u);
        EXPECT_TRUE(below.truncated);
        EXPECT_EQ(below.moreCount, 2);
        EXPECT_EQ(below.moreBytes, 2 * each);
    }
}

// A rule folder that does not exist gives an empty result with no error, whereas a path naming a
// regular file gives an error message.
TEST(JunkScanRuleFolder, MissingIsEmptyAFileIsAnError) {
    TempTree tree;
    tree.file("plain", 10);
    const auto missing = scanOne(rule("m", tree.path("missing"), RuleGranularity::files));
    EXPECT_TRUE(missing.items.empty());
    EXPECT_FALSE(missing.error);
    const auto file = scanOne(rule("f", tree.path("plain"), RuleGranularity::tree));
    EXPECT_EQ(file.error, "The rule path is not a folder.");
}

// The tree is opened for other users and the folder is locked with mode 0000, then the scan runs
// as an unprivileged user, since permission bits do not stop root. The child reports 1 when the
// expected error appears. An empty outcome means privileges could not be dropped, so the test is
// skipped.
TEST(JunkScanRuleFolder, UnreadableFolderOfAFilesRule) {
    TempTree tree;
    tree.file("locked/x.bin", 100);
    fixture::openUpForOthers(tree.root());
    tree.chmod("locked", 0000);
    const auto r = rule("l", tree.path("locked"), RuleGranularity::files);
    const auto outcome = fixture::runUnprivileged([&]() -> std::int64_t {
        const auto result = scanOne(r);
        return result.error == "The folder could not be read." ? 1 : 0;
    });
    if (!outcome) {
        GTEST_SKIP() << "cannot drop privileges to the unprivileged user here";
    }
    EXPECT_EQ(*outcome, 1);
}

// Plants two files in the real $TMPDIR and runs the fallback catalogue's user-temp rule;
// dereferencing assumes that rule exists. The two-day file is offered and the one-hour file is
// skipped.
TEST(JunkScanFallback, TemporaryFilesOlderThanADay) {
    const auto tmp = AppPaths::expand("$TMPDIR");
    fixture::TempTree tree(tmp);
    tree.file("two-days.bin", 1000, 2);
    tree.file("an-hour.bin", 1000, 1.0 / 24);
    const auto userTemp = *RuleCatalogue::rule("user-temp", RuleCatalogue::fallback());
    const auto result = scanOne(userTemp);
    EXPECT_EQ(names(result), std::vector<std::string>{"two-days.bin"});
    EXPECT_EQ(result.skipped, 1);
}

// With no ids enabled, no rule runs and the run is not cancelled. The only report is "Finishing"
// with totalRules 0.
TEST(JunkScan, NoEnabledRules) {
    std::vector<ScanProgress> reports;
    const auto result = scanner().scanJunk(RuleCatalogue::fallback(), {}, {},
                                           [&](const ScanProgress& p) { reports.push_back(p); });
    EXPECT_TRUE(result.results.empty());
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Finishing");
    EXPECT_EQ(reports[0].totalRules, 0);
}

// Results follow the order of the rule vector, not the order of the enabled ids. "off" is not
// enabled and "unknown" matches no rule, so neither yields a result. A report titled with the
// rule's name comes before each rule, then "Finishing" comes last. filesSeen accumulates across
// rules: 1 after rule a and 3 after rule b.
TEST(JunkScan, RulesInCatalogueOrderWithProgressAtBoundaries) {
    TempTree tree;
    tree.file("a/1", 100);
    tree.file("b/2", 100);
    tree.file("b/3", 100);
    const std::vector<CleanRule> rules{rule("a", tree.path("a"), RuleGranularity::files),
                                       rule("off", tree.path("a"), RuleGranularity::files),
                                       rule("b", tree.path("b"), RuleGranularity::files)};
    std::vector<ScanProgress> reports;
    const auto result = scanner().scanJunk(rules, {"b", "a", "unknown"}, {},
                                           [&](const ScanProgress& p) { reports.push_back(p); });
    ASSERT_EQ(result.results.size(), 2u);
    EXPECT_EQ(result.results[0].id(), "a");
    EXPECT_EQ(result.results[1].id(), "b");
    EXPECT_EQ(result.itemCount(), 3);
    EXPECT_LE(result.startedAt, result.finishedAt);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].title, "Rule a");
    EXPECT_EQ(reports[1].title, "Rule b");
    EXPECT_EQ(reports[1].completedRules, 1);
    EXPECT_EQ(reports[1].filesSeen, 1);  // the one entry of rule a
    EXPECT_EQ(reports[2].title, "Finishing");
    EXPECT_EQ(reports[2].completedRules, 2);
    EXPECT_EQ(reports[2].filesSeen, 3);
}

// Stopping on "Rule b" ends the run with a's result plus an empty one for b, flags the run as
// cancelled and ends on "Stopping", so c never starts. Stopping on "Rule c", the last rule, also
// leaves that rule empty, but the run counts as finished: cancelled is false and the last title is
// "Finishing".
TEST(JunkScanCancel, DuringAnEarlierRuleVersusTheLast) {
    TempTree tree;
    for (const auto* folder : {"a", "b", "c"}) {
        for (int i = 0; i < 3; ++i) {
            tree.file(std::string(folder) + "/f" + std::to_string(i), 100);
        }
    }
    const std::vector<CleanRule> rules{rule("a", tree.path("a"), RuleGranularity::files),
                                       rule("b", tree.path("b"), RuleGranularity::files),
                                       rule("c", tree.path("c"), RuleGranularity::files)};
    const std::set<std::string> all{"a", "b", "c"};
    for (const auto& [cancelIn, expectCancelled, expectResults, finalTitle] :
         {std::tuple{"Rule b", true, 2u, "Stopping"},
          std::tuple{"Rule c", false, 3u, "Finishing"}}) {
        std::stop_source stop;
        std::string last;
        // Cancelling when the rule's own report arrives stops its walk before the first entry.
        const auto result = scanner().scanJunk(
            rules, all, {},
            [&](const ScanProgress& p) {
                last = p.title;
                if (p.title == cancelIn) {
                    stop.request_stop();
                }
            },
            stop.get_token());
        EXPECT_EQ(result.cancelled, expectCancelled) << cancelIn;
        ASSERT_EQ(result.results.size(), expectResults) << cancelIn;
        EXPECT_TRUE(result.results.back().items.empty()) << cancelIn;  // the partial rule
        EXPECT_FALSE(result.results.back().truncated);
        EXPECT_EQ(last, finalTitle);
    }
}

using HomeJunkTest = fixture::HomeTest;

// Saves TMPDIR and the working folder, then moves into the fixture's home. Restore's destructor
// puts both back even when an expectation fails, with (void)! discarding chdir's result. For an
// empty and a relative TMPDIR, rule paths that are an unset variable, a relative path or empty
// must give an error and no items, rather than resolving against the working folder.
TEST_F(HomeJunkTest, ARuleWhoseFolderNamesNoPlaceNeverScansTheWorkingFolder) {
    const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    tree.file(".bashrc", 100, 10);
    tree.file("projects/src/main.c", 100, 10);
    const auto cwd = platform::currentDirectory();
    ASSERT_EQ(::chdir(tree.root().c_str()), 0);  // as `cd ~ && kelvane-cli scan` does
    struct Restore {
        std::string cwd, tmp;
        ~Restore() {
            (void)!::chdir(cwd.c_str());
            ::setenv("TMPDIR", tmp.c_str(), 1);
        }
    } restore{cwd, savedTmp};
    for (const char* tmpdir : {"", "relative"}) {
        ::setenv("TMPDIR", tmpdir, 1);
        for (const auto* path : {"$NOT_SET_ANYWHERE", "relative/folder", ""}) {
            const auto result = scanOne(rule("r", path, RuleGranularity::files));
            EXPECT_TRUE(result.items.empty()) << path;
            EXPECT_TRUE(result.error.has_value()) << path;
        }
        // The temporary folder is /tmp then, with its runtime files left alone.
        const auto temp = scanOne(rule("t", "$TMPDIR", RuleGranularity::files));
        for (const auto& item : temp.items) {
            EXPECT_TRUE(item.path.starts_with("/tmp/")) << item.path;
        }
    }
}

// Three rules reach the same folder, one of them only with a trailing slash added. The first
// offers both logs. The second finds them already offered, and the tree rule's children hold those
// same files, so both stay empty. The totals therefore equal the first rule's.
TEST_F(HomeJunkTest, APlaceTwoRulesReachIsOfferedOnceAndCountedOnce) {
    tree.file("shared/a.log", 4096);
    tree.file("shared/sub/b.log", 4096);
    const std::vector<CleanRule> rules{
        rule("files", "~/shared", RuleGranularity::files),
        rule("same", "~/shared/", RuleGranularity::files),
        rule("tree", "~/shared", RuleGranularity::tree),
    };
    const auto result = scanner().scanJunk(rules, {"files", "same", "tree"}, {});
    ASSERT_EQ(result.results.size(), 3u);
    EXPECT_EQ(result.results[0].items.size(), 2u);
    EXPECT_TRUE(result.results[1].items.empty());  // the same files again
    EXPECT_TRUE(result.results[2].items.empty());  // folders holding what was offered
    EXPECT_EQ(result.itemCount(), 2);
    EXPECT_EQ(result.totalBytes(), result.results[0].totalBytes());
}

// busy's own date is 40 days, but it holds a file written today. With a 30-day minimum it counts
// as too young and is skipped once, so only idle is offered.
TEST_F(HomeJunkTest, AFolderIsAsOldAsTheNewestThingInIt) {
    tree.file("apps/idle/old.bin", 4096, 40);
    tree.age("apps/idle", 40);
    tree.file("apps/busy/old.bin", 4096, 40);
    tree.file("apps/busy/deep/written-today.bin", 4096, 0);
    tree.age("apps/busy/deep", 40);
    tree.age("apps/busy", 40);  // the folder's own date says 40 days
    const auto result = scanOne(rule("t", "~/apps", RuleGranularity::tree, {"*"}, {}, 30));
    EXPECT_EQ(names(result), std::vector<std::string>{"idle"});
    EXPECT_EQ(result.skipped, 1);
}

// The trash rule offers photo.jpg and refuses the package. The record rule offers photo's record,
// because its item goes too, and the record of the vanished item. It skips the package's record,
// because that item stays.
TEST_F(HomeJunkTest, ATrashRecordGoesOnlyWithItsItem) {
    tree.file("Trash/files/photo.jpg", 4096);
    tree.file("Trash/info/photo.jpg.trashinfo", 100);
    tree.package("Trash/files/Tool.app", 4096);  // refused by the trash rule
    tree.file("Trash/info/Tool.app.trashinfo", 100);
    tree.file("Trash/info/gone.txt.trashinfo", 100);  // its item is no longer there
    const std::vector<CleanRule> rules{
        rule("trash", "~/Trash/files", RuleGranularity::tree, {}),
        rule("trash-info", "~/Trash/info", RuleGranularity::tree, {"*.trashinfo"}),
    };
    // With both rules enabled, a record is offered only when the trash rule also offers its item
    // or the item no longer exists.
    const auto both = scanner().scanJunk(rules, {"trash", "trash-info"}, {});
    ASSERT_EQ(both.results.size(), 2u);
    EXPECT_EQ(names(both.results[0]), std::vector<std::string>{"photo.jpg"});
    auto records = names(both.results[1]);
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"gone.txt.trashinfo", "photo.jpg.trashinfo"}));
    EXPECT_EQ(both.results[1].skipped, 1);

    // With the trash rule off, only the record of the item already gone is offered.
    const auto alone = scanner().scanJunk(rules, {"trash-info"}, {});
    EXPECT_EQ(names(alone.results[0]), std::vector<std::string>{"gone.txt.trashinfo"});
}

// Any folder holding a .stfolder marker, whether at the rule root, in a child or deeper, keeps
// everything in it from being offered. rejectionReason gives the same answer for a single path.
TEST_F(HomeJunkTest, NothingKeptInStepBySyncthingIsOffered) {
    tree.file("sync/.stfolder/.keep", 0);
    tree.file("sync/old.log", 4096, 40);
    tree.file("logs/plain/old.log", 4096, 40);
    tree.file("logs/shared/.stfolder/.keep", 0, 40);
    tree.file("logs/shared/old.log", 4096, 40);
    tree.file("apps/plain/a.bin", 4096, 40);
    tree.file("apps/holds/deep/.stfolder/.keep", 0, 40);
    tree.file("apps/holds/deep/a.bin", 4096, 40);

    EXPECT_TRUE(scanOne(rule("f", "~/sync", RuleGranularity::files)).items.empty());
    EXPECT_EQ(names(scanOne(rule("f", "~/logs", RuleGranularity::files, {"*.log"}))),
              std::vector<std::string>{"old.log"});
    EXPECT_EQ(names(scanOne(rule("t", "~/apps", RuleGranularity::tree))),
              std::vector<std::string>{"plain"});

    // The check before a move asks the same question.
    const auto r = rule("f", "~/logs", RuleGranularity::files, {"*.log"});
    EXPECT_EQ(SafetyPolicy{}.rejectionReason(tree.path("logs/shared/old.log"), r, {}),
              "The item is in a synced folder.");
    EXPECT_EQ(SafetyPolicy{}.rejectionReason(tree.path("logs/plain/old.log"), r, {}), std::nullopt);
}

// The first file gets an 11-byte header and 5000 filler bytes and counts as a genuine AppImage,
// while broken.AppImage has only the name. tool.run counts as installed because a desktop entry's
// Exec line names it. So the tree rule offers only the .deb and the broken file, and skips two.
TEST_F(HomeJunkTest, AnInstalledApplicationIsNeverAnOldInstaller) {
    // A genuine AppImage, a file only named like one, a script a launcher starts, an installer.
    const auto appImage = tree.file("Downloads/Obsidian-1.5.3.AppImage", 0, 100);
    {
        std::ofstream out(appImage, std::ios::binary);
        out << std::string(
                   "\x7f"
                   "ELF\x02\x01\x01\x00"
                   "AI\x02",
                   11)
            << std::string(5000, 'x');
    }
    // Writing the content reset the file's time, so it is aged again.
    tree.age("Downloads/Obsidian-1.5.3.AppImage", 100);
    tree.file("Downloads/broken.AppImage", 4000, 100);
    const auto script = tree.file("Downloads/tool.run", 4000, 100);
    tree.file("Downloads/old_1.0_amd64.deb", 4000, 100);
    tree.file("tmp/Other.AppImage", 4000, 100);
    // The temporary stream writes and closes the desktop entry before the scan reads it.
    std::ofstream(tree.file(".local/share/applications/tool.desktop", 0))
        << "[Desktop Entry]\nType=Application\nName=Tool\nExec=" << script << " %U\n";
    const auto installers = scanOne(rule("old-installers", tree.path("Downloads"),
                                         RuleGranularity::tree, {"*.AppImage", "*.run", "*.deb"}));
    EXPECT_EQ(names(installers), (std::vector<std::string>{"old_1.0_amd64.deb", "broken.AppImage"}))
        << ::testing::PrintToString(names(installers));
    EXPECT_EQ(installers.skipped, 2);
    // The same in a rule of single files: a genuine AppImage there stays too.
    std::filesystem::copy_file(appImage, tree.path("tmp/Real.AppImage"));
    const auto temp = scanOne(rule("temp", tree.path("tmp"), RuleGranularity::files));
    EXPECT_EQ(names(temp), (std::vector<std::string>{"Other.AppImage"}));
}

// Needs root, because chown to another uid is otherwise refused. Inside the sticky, world-writable
// folder, the files rule offers only the user's own files and skips the other user's three. The
// tree rule offers only children that are wholly the user's own, so mixed is left out. Once the
// folder is 0700, all six files are offered.
TEST_F(HomeJunkTest, InAFolderOthersShareOnlyTheUsersOwnEntriesAreOffered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const uid_t other = 65534;
    tree.file("shared/mine.tmp", 4096);
    tree.file("shared/krb5cc_1002", 4096);
    tree.file("shared/hsperfdata_other/4242", 4096);
    tree.file("shared/mixed/mine.txt", 4096);
    tree.file("shared/mixed/theirs.txt", 4096);
    tree.file("shared/all-mine/a.txt", 4096);
    for (const auto* theirs : {"shared/krb5cc_1002", "shared/hsperfdata_other",
                               "shared/hsperfdata_other/4242", "shared/mixed/theirs.txt"}) {
        ASSERT_EQ(::lchown(tree.path(theirs).c_str(), other, other), 0) << theirs;
    }
    tree.chmod("shared", 01777);
    const auto files = scanOne(rule("shared-temp", tree.path("shared"), RuleGranularity::files));
    const auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(sorted(names(files)), (std::vector<std::string>{"a.txt", "mine.tmp", "mine.txt"}));
    EXPECT_EQ(files.skipped, 3);
    const auto tree_ = scanOne(rule("shared-tree", tree.path("shared"), RuleGranularity::tree));
    EXPECT_EQ(sorted(names(tree_)), (std::vector<std::string>{"all-mine", "mine.tmp"}));
    // The same files in a folder of the user's own are the user's business.
    tree.chmod("shared", 0700);
    EXPECT_EQ(scanOne(rule("own", tree.path("shared"), RuleGranularity::files)).items.size(), 6u);
}

TEST_F(HomeJunkTest, ADatabaseGoesWithItsJournalFilesOrNotAtAll) {
    // Old enough alone, but its write-ahead log was written a moment ago: the database is in use.
    tree.file("app/index.db", 8192, 10);
    tree.file("app/index.db-wal", 4096, 0);
    tree.file("app/index.db-shm", 4096, 10);
    // All three old: they go together.
    tree.file("old/cache.sqlite", 8192, 10);
    tree.file("old/cache.sqlite-wal", 4096, 10);
    tree.file("old/cache.sqlite-shm", 4096, 10);
    const auto inUse = scanOne(rule("r", tree.path("app"), RuleGranularity::files, {"*"}, {}, 7));
    EXPECT_TRUE(inUse.items.empty()) << ::testing::PrintToString(names(inUse));
    const auto old = scanOne(rule("r", tree.path("old"), RuleGranularity::files, {"*"}, {}, 7));
    EXPECT_EQ(old.items.size(), 3u);
    // A rule naming only the database never takes it from its journal.
    const auto dbOnly =
        scanOne(rule("r", tree.path("old"), RuleGranularity::files, {"*.sqlite"}, {}, 7));
    EXPECT_TRUE(dbOnly.items.empty());
}

TEST_F(HomeJunkTest, ARuleOffersNothingWhileItsProgramRuns) {
    tree.file("cache/entry", 4096, 10);
    auto cache = rule("browser-cache", tree.path("cache"), RuleGranularity::files);
    // Two owners: one whose program is sleep, and one whose program name matches no process.
    cache.owners = {{"Sleeper", {"sleep"}, {}}, {"Nobody", {"kelvane-no-such-program"}, {}}};
    // If exec fails, the child calls _exit so it never runs the rest of this test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the child is `sleep`, it is a copy of this test.
    for (int i = 0; i < 500 && !RunningOwners{}.ofRule(cache); ++i) {
        ::usleep(10'000);
    }
    // While an owner runs, the rule offers nothing, and its error names the owner's display name.
    const auto whileRunning = scanOne(cache);
    EXPECT_TRUE(whileRunning.items.empty());
    EXPECT_EQ(whileRunning.error, "Close Sleeper to clean this.");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    cache.owners.erase(cache.owners.begin());
    // Once the running owner is removed, the remaining owner is not running, so the entry is
    // offered.
    EXPECT_EQ(scanOne(cache).items.size(), 1u);  // no owner of it runs
}

// With ownedBy "program", each path's owner comes from the folder under the rule root. With sleep
// running, Sleep's cache is held back, while Other App's cache is offered alongside an error
// naming Sleep. The child is killed before any assertion so a failed ASSERT cannot leave it
// running.
TEST_F(HomeJunkTest, AnAppsCacheStaysWhileTheAppRunsOthersAreOffered) {
    // ~/.config/<App>/Cache belongs to the program named like <App>.
    tree.file("config/Sleep/Cache/data_1", 4096, 10);
    tree.file("config/Other App/Cache/data_1", 4096, 10);
    auto caches =
        rule("electron-caches", tree.path("config"), RuleGranularity::files, {"*/Cache/*"});
    caches.ownedBy = "program";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !RunningOwners{}.of(caches, tree.path("config"),
                                                   tree.path("config/Sleep/Cache/data_1"));
         ++i) {
        ::usleep(10'000);
    }
    const auto whileRunning = scanOne(caches);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(names(whileRunning), std::vector<std::string>{"data_1"});
    ASSERT_EQ(whileRunning.items.size(), 1u);
    EXPECT_EQ(whileRunning.items[0].path, tree.path("config/Other App/Cache/data_1"));
    EXPECT_EQ(whileRunning.error, "Close Sleep to clean its files.");
}
