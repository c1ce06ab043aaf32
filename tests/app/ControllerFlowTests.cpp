// The controller's operations end to end: scans with their guards, cancels and notices,
// cleans that trim every result, the quarantine actions, login items, applications and their
// uninstall, and the scheduled scan.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "ControllerTest.h"
#include "LoopVolume.h"
#include "ScratchMount.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "model/Format.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"
#include "platform/RunningProcesses.h"
#include "quarantine/HistoryStore.h"
#include "settings/ScanSchedule.h"
#include "support/Json.h"

using namespace kelvane;
using namespace std::chrono_literals;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

class FlowTest : public fixture::ControllerTest {
  protected:
    // Two old logs, a young one, two cache folders and a build folder.
    void junkFixture() {
        tree.file("Logs/old.log", 4096, 10);
        tree.file("Logs/older.log", 8192, 20);
        tree.file("Logs/young.log", 4096, 1);
        tree.file("Logs/keep.txt", 4096, 30);
        tree.file("Caches/app/blob", 16384);
        tree.file("Caches/other/blob", 4096);
        tree.file("Builds/out/a.o", 4096);
    }

    // Many small files, so the large file and duplicate scanners report progress mid-walk.
    void crowd(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) {
            tree.file(folder + "/f" + std::to_string(i), 16);
        }
    }

    void copies(const std::string& name, int count, std::size_t bytes) {
        const auto first = tree.file("Media/" + name + "0", bytes);
        for (int i = 1; i < count; ++i) {
            std::filesystem::copy_file(first, tree.path("Media/" + name + std::to_string(i)));
        }
    }

    bool waitIdle() {
        return waitUntil([&] { return idle(); });
    }

    std::vector<ScanItem> junkItems() const {
        std::vector<ScanItem> items;
        for (const auto& r : state->junk().result()->results) {
            items.insert(items.end(), r.items.begin(), r.items.end());
        }
        return items;
    }

    // The junk fixture scanned and cleaned by a started controller: its one batch.
    QuarantineBatch cleanedJunkBatch() {
        junkFixture();
        auto& s = start();
        s.junk().scan(false);
        EXPECT_TRUE(waitIdle());
        s.junk().clean(junkItems());
        EXPECT_TRUE(waitIdle());
        EXPECT_EQ(s.quarantine().batches().size(), 1u);
        // With its items, which the window's list leaves out.
        return QuarantineStore{AppPaths::quarantineDirectory()}
            .batch(s.quarantine().batches().at(0).id)
            .value();
    }
};

std::string lastLine(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : lines.back();
}

}  // namespace

// --- Quick scan ------------------------------------------------------------------------------

TEST_F(FlowTest, AQuickScanPublishesItsResultDateAndNotice) {
    junkFixture();
    auto& s = start();
    QSignalSpy progress(&s.junk(), &JunkFeature::progressChanged);
    s.junk().scan(true);
    ASSERT_TRUE(s.junk().isScanning());
    ASSERT_TRUE(s.junk().progress().has_value());
    EXPECT_EQ(s.junk().progress()->title, "Preparing");
    EXPECT_EQ(s.junk().progress()->totalRules, 3);
    s.junk().scan(true);  // ignored while one runs
    ASSERT_TRUE(waitIdle());

    ASSERT_TRUE(s.junk().result().has_value());
    const auto& result = *s.junk().result();
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(result.results.size(), 3u);
    EXPECT_EQ(result.results[0].rule.id, "logs");
    EXPECT_EQ(result.results[0].items.size(), 2u);  // the young log is under the age limit
    EXPECT_EQ(result.results[1].items.size(), 2u);
    EXPECT_FALSE(s.junk().progress().has_value());
    EXPECT_EQ(s.section(), AppSection::junk);
    EXPECT_EQ(s.junk().lastScanDate(), clock);
    EXPECT_EQ(SettingsStore{AppPaths::settingsFile()}.load({}).lastScanDate,
              std::optional<Date>(std::chrono::floor<std::chrono::seconds>(clock)));
    EXPECT_EQ(s.toast(), "Found " + Format::bytes(result.totalBytes()) + " in " +
                             Format::fileCount(result.itemCount()) + ".");
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_GE(progress.count(), 3);
    ASSERT_TRUE(s.junk().resultOf(fixtureRules()[0]).has_value());
    EXPECT_EQ(s.junk().itemModel()->rowCount(), static_cast<int>(result.itemCount()));
}

TEST_F(FlowTest, WithNoRuleOnTheScanStillRunsAndFindsNothing) {
    AppSettings none = AppSettings::defaults(fixtureRules());
    none.enabledRuleIDs.clear();
    SettingsStore{AppPaths::settingsFile()}.save(none);
    junkFixture();
    auto& s = start();
    s.junk().scan(true);
    EXPECT_EQ(s.junk().progress()->completedRules, 0);
    EXPECT_EQ(s.junk().progress()->totalRules, 1);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(s.junk().result()->results.empty());
    EXPECT_EQ(s.toast(), "Nothing to clean was found.");
    EXPECT_EQ(s.section(), AppSection::overview);
}

TEST_F(FlowTest, CancellingAQuickScanKeepsTheOldResult) {
    junkFixture();
    auto o = options();
    auto& gate = this->gate(o, {"quick"}, 0);
    auto& s = start(o);
    s.junk().scan(false);
    ASSERT_TRUE(waitIdle());
    const auto before = *s.junk().result();
    const auto scannedAt = s.junk().lastScanDate();
    tree.file("Logs/later.log", 4096, 10);

    gate.arm();
    s.junk().scan(false);
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.junk().stop();
    EXPECT_FALSE(s.junk().isScanning());
    EXPECT_FALSE(s.junk().progress().has_value());
    gate.release(0);
    ASSERT_TRUE(waitForOutcome(Operation::quickScan, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Scan stopped.");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.junk().result()->itemCount(), before.itemCount());
    EXPECT_EQ(s.junk().result()->finishedAt, before.finishedAt);
    EXPECT_EQ(s.junk().lastScanDate(), scannedAt);
}

TEST_F(FlowTest, AScanStartedRightAfterACancelKeepsItsOwnState) {
    junkFixture();
    auto o = options();
    auto& gate = this->gate(o, {"quick"});
    auto& s = start(o);
    s.junk().scan(false);
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.junk().stop();
    gate.arm();
    s.junk().scan(false);  // on a second thread, held at its first report too
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 2; }));

    gate.release(0);
    ASSERT_TRUE(waitForOutcome(Operation::quickScan, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Scan stopped.");
    EXPECT_TRUE(s.junk().isScanning());  // the new scan still runs
    EXPECT_TRUE(s.junk().progress().has_value());
    s.junk().deepScan();  // and still blocks a deep scan
    EXPECT_FALSE(s.junk().isDeepScanning());

    gate.release(1);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(s.junk().result().has_value());
    EXPECT_FALSE(s.junk().result()->cancelled);
    EXPECT_EQ(lastLine(toasts).rfind("Found ", 0), 0u);
}

// --- Deep scan -------------------------------------------------------------------------------

TEST_F(FlowTest, ADeepScanIgnoresAgeLimitsAndReplacesAllThreeResults) {
    junkFixture();
    copies("same", 2, 11 * 1024 * 1024);
    tree.file("Media/huge", 101 * 1024 * 1024);
    auto& s = start();
    std::vector<std::pair<std::string, double>> stages;
    QObject::connect(&s.junk(), &JunkFeature::deepChanged,
                     [&] { stages.emplace_back(s.junk().deepStage(), s.junk().deepProgress()); });
    s.junk().deepScan();
    EXPECT_TRUE(s.junk().isScanning());
    EXPECT_TRUE(s.junk().isDeepScanning());
    EXPECT_EQ(s.junk().deepStage(), "Preparing deep scan");
    s.junk().scan(false);  // a quick scan cannot start meanwhile
    EXPECT_EQ(s.junk().scanMode(), ScanMode::deep);
    s.setSection(AppSection::settings);
    ASSERT_TRUE(waitIdle());

    ASSERT_TRUE(s.junk().result() && s.largeFiles().result() && s.duplicates().result());
    EXPECT_EQ(s.junk().result()->results[0].items.size(), 3u);  // the young log too
    ASSERT_EQ(s.largeFiles().result()->items.size(), 1u);
    EXPECT_EQ(s.largeFiles().result()->items[0].path, tree.path("Media/huge"));
    ASSERT_EQ(s.duplicates().result()->groups.size(), 1u);
    // Each result carries what it was made with, not the screens' own choices.
    EXPECT_EQ(s.largeFiles().result()->root, AppPaths::home());
    EXPECT_EQ(s.largeFiles().result()->minSize, 100'000'000);
    EXPECT_EQ(s.duplicates().result()->root, AppPaths::home());
    EXPECT_NE(s.largeFiles().result()->root, s.largeFiles().root());
    EXPECT_EQ(s.notice()->kind, NoticeKind::success);
    EXPECT_EQ(s.section(), AppSection::overview);
    EXPECT_EQ(s.junk().deepStage(), "");
    EXPECT_EQ(s.junk().deepProgress(), 0.0);
    const auto total = s.junk().result()->totalBytes() + s.largeFiles().result()->totalBytes() +
                       s.duplicates().result()->reclaimableBytes();
    EXPECT_EQ(s.toast(), "Deep scan found " + Format::bytes(total) + ".");

    // Every stage text came with its share of the bar, rising until the end.
    double last = 0;
    bool sawLarge = false;
    bool sawDuplicates = false;
    for (const auto& [stage, fraction] : stages) {
        if (stage.empty()) {
            EXPECT_EQ(fraction, 0.0);
            continue;
        }
        EXPECT_GE(fraction, last) << stage;
        last = fraction;
        if (stage.rfind("Junk: ", 0) == 0) {
            EXPECT_LE(fraction, 0.45);
        } else if (stage.rfind("Large files: ", 0) == 0) {
            sawLarge = true;
            EXPECT_GE(fraction, 0.45);
            EXPECT_LE(fraction, 0.70);
        } else if (stage.rfind("Duplicates: ", 0) == 0) {
            sawDuplicates = true;
            EXPECT_GE(fraction, 0.72);
        }
    }
    EXPECT_TRUE(sawLarge);
    EXPECT_TRUE(sawDuplicates);
}

TEST_F(FlowTest, ADeepScanThatFindsNothingSaysSo) {
    auto o = options();
    o.rules = std::vector<CleanRule>{};
    auto& s = start(o);
    s.junk().deepScan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(), "Deep scan found nothing to clean.");
}

TEST_F(FlowTest, CancellingADeepScanInTheLargeFileStageKeepsEveryOldResult) {
    junkFixture();
    crowd("Crowd", 450);
    auto o = options();
    auto& gate = this->gate(o, {"deep-large"});
    auto& s = start(o);
    s.junk().deepScan();
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.junk().stop();
    EXPECT_FALSE(s.junk().isScanning());
    EXPECT_FALSE(s.junk().isDeepScanning());
    EXPECT_EQ(s.junk().deepStage(), "");
    gate.releaseAll();
    ASSERT_TRUE(waitForOutcome(Operation::deepScan, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Deep scan stopped.");
    EXPECT_FALSE(s.junk().result().has_value());  // the junk stage's result is thrown away
    EXPECT_FALSE(s.largeFiles().result().has_value());
    EXPECT_FALSE(s.junk().lastScanDate().has_value());
}

// --- Large file and duplicate scans ----------------------------------------------------------

TEST_F(FlowTest, TheLargeFileNoticeNamesTheThresholdAsItIsAtTheEnd) {
    crowd("Crowd", 450);
    tree.file("Crowd/big", 3 * 1024 * 1024);
    auto o = options();
    auto& gate = this->gate(o, {"large"});
    auto& s = start(o);
    s.largeFiles().setRoot(tree.path("Crowd"));
    s.largeFiles().setMinMB(0);  // searches from 1 MB
    s.largeFiles().scan();
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.largeFiles().setMinMB(7);
    gate.releaseAll();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(s.largeFiles().result()->items.size(), 1u);
    EXPECT_EQ(s.toast(), "Found 1 item over 7 MB.");
    EXPECT_EQ(s.largeFiles().progressFiles(), s.largeFiles().result()->scannedFiles);

    s.largeFiles().setMinMB(50);
    s.largeFiles().scan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(), "No files over 50 MB were found.");
}

// An exception that escapes a scan's work ends it as an error, once, and its busy flag settles.
TEST_F(FlowTest, AnEscapedExceptionEndsTheOperationOnceAsAnError) {
    crowd("Crowd", 10);
    auto o = options();
    o.progressProbe = [](std::string_view kind) {
        if (kind == "large") {
            throw std::runtime_error("The disk went away.");
        }
    };
    auto& s = start(o);
    s.largeFiles().setRoot(tree.path("Crowd"));
    s.largeFiles().scan();
    ASSERT_TRUE(waitForOutcome(Operation::largeScan, NoticeKind::error));
    EXPECT_FALSE(s.largeFiles().isScanning());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].second.text, "The disk went away.");
    EXPECT_EQ(s.notice(), outcomes[0].second);
}

// Thresholds count the megabytes sizes are shown in: a file shown as "1 MB" is over 1 MB, and
// a thousand of them make the "1 GB" the screen offers.
TEST_F(FlowTest, ThresholdsCountTheUnitSizesAreShownIn) {
    const auto shown = tree.file("Sizes/shown-as-one-megabyte", 1'040'000);
    tree.file("Sizes/under", 900'000);
    auto& s = start();
    s.largeFiles().setRoot(tree.path("Sizes"));
    s.largeFiles().setMinMB(1);
    s.largeFiles().scan();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(s.largeFiles().result()->items.size(), 1u);
    EXPECT_EQ(s.largeFiles().result()->items[0].path, shown);
    EXPECT_EQ(Format::bytes(s.largeFiles().result()->items[0].size), "1 MB");
    EXPECT_EQ(s.toast(), "Found 1 item over 1 MB.");
    s.largeFiles().setMinMB(1000);
    s.largeFiles().scan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.largeFiles().result()->minSize, 1'000'000'000);
    EXPECT_EQ(s.toast(), "No files over 1 GB were found.");
}

TEST_F(FlowTest, CancellingLargeAndDuplicateScansKeepsTheirOldResults) {
    crowd("Crowd", 600);
    copies("dup", 2, 2 * 1024 * 1024);
    auto o = options();
    auto& gate = this->gate(o, {"large", "duplicates"}, 0);
    auto& s = start(o);
    s.largeFiles().setRoot(tree.root());
    s.duplicates().setRoot(tree.root());
    s.largeFiles().scan();
    s.duplicates().scan();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(shown("Found 1 duplicate group."));
    const auto large = *s.largeFiles().result();
    const auto duplicates = *s.duplicates().result();

    gate.arm();
    s.largeFiles().scan();
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.largeFiles().stop();
    EXPECT_FALSE(s.largeFiles().isScanning());
    gate.release(0);
    ASSERT_TRUE(waitForOutcome(Operation::largeScan, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Large file scan stopped.");
    // The live count shows how far the stopped scan got; the result is the old one.
    EXPECT_GE(s.largeFiles().progressFiles(), 400);
    EXPECT_LT(s.largeFiles().progressFiles(), large.scannedFiles);
    EXPECT_EQ(s.largeFiles().result()->items, large.items);

    gate.arm();
    s.duplicates().scan();
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 2; }));
    s.duplicates().stop();
    EXPECT_FALSE(s.duplicates().isScanning());
    gate.release(1);
    ASSERT_TRUE(waitForOutcome(Operation::duplicateScan, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Duplicate scan stopped.");
    EXPECT_GE(s.duplicates().progressFiles(), 500);
    ASSERT_EQ(s.duplicates().result()->groups.size(), 1u);
    EXPECT_EQ(s.duplicates().result()->groups[0].files, duplicates.groups[0].files);
}

// --- Cleans ----------------------------------------------------------------------------------

TEST_F(FlowTest, ACleanTrimsAllThreeResultsAndRecordsTheHistory) {
    junkFixture();
    copies("dup", 3, 2 * 1024 * 1024);
    auto& s = start();
    s.largeFiles().setRoot(tree.path("Media"));
    s.largeFiles().setMinMB(1);
    s.duplicates().setRoot(tree.path("Media"));
    s.junk().scan(false);
    s.largeFiles().scan();
    s.duplicates().scan();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(s.duplicates().result()->groups.size(), 1u);
    ASSERT_EQ(s.largeFiles().result()->items.size(), 3u);

    QSignalSpy removed(s.junk().itemModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(s.junk().itemModel(), &QAbstractItemModel::modelReset);
    const auto logs = s.junk().result()->results[0].items;
    s.clean({logs[0]}, "Junk clean");
    EXPECT_TRUE(s.isCleaning());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.junk().result()->results[0].items.size(), 1u);
    EXPECT_EQ(removed.count(), 1);  // the row went, the list was not rebuilt
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(s.quarantine().batches().size(), 1u);
    EXPECT_EQ(s.toast(),
              "Moved " + Format::bytes(logs[0].size) + " to quarantine. Restore it within 7 days.");
    ASSERT_EQ(s.quarantine().history().size(), 1u);
    EXPECT_EQ(s.quarantine().history()[0].categories, std::vector<std::string>{"System and logs"});
    EXPECT_EQ(s.quarantine().history()[0].batchID, s.quarantine().batches()[0].id);
    EXPECT_EQ(s.quarantine().history()[0].note, "Junk clean");

    // One copy of three: the group keeps two; a second copy: the group goes.
    auto files = s.duplicates().result()->groups[0].files;
    s.clean({files[0]}, "Duplicates");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(s.duplicates().result()->groups.size(), 1u);
    EXPECT_EQ(s.duplicates().result()->groups[0].files.size(), 2u);
    EXPECT_EQ(s.largeFiles().result()->items.size(), 2u);
    // Every copy ticked that may be: the group keeps its first, which cannot be ticked.
    const auto left = s.duplicates().result()->groups[0].files;
    s.duplicates().tick(app::text(left[0].path), true);
    s.duplicates().tickAllExtraCopies();
    EXPECT_EQ(s.duplicates().tickedCount(), 1);
    s.duplicates().cleanTicked();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(FileTools::exists(left[0].path));
    EXPECT_FALSE(FileTools::exists(left[1].path));
    EXPECT_TRUE(s.duplicates().result()->groups.empty());
    EXPECT_EQ(s.largeFiles().result()->items.size(), 1u);
    EXPECT_EQ(s.quarantine().history().size(), 3u);
    EXPECT_EQ(s.quarantine().history()[0].categories, std::vector<std::string>{"Duplicates"});
    EXPECT_EQ(s.quarantine().history()[0].note, "Duplicates");
}

TEST(QtText, PathsMakeTheRoundTripThroughQtByteForByte) {
    const std::string paths[] = {
        "/home/al/plain",
        "/home/al/caf\xC3\xA9",       // UTF-8 stays readable text
        "/home/al/caf\xE9",           // Latin-1
        "/home/al/\xFF\xFE\x80\x81",  // nothing valid
        "/home/al/cut\xE2\x82",       // a sequence cut short
        "/home/al/\xF0\x9F\x98\x80",  // a character outside the BMP (a surrogate pair)
        "/home/al/\xED\xB2\x80",      // an encoded surrogate, which UTF-8 forbids
    };
    for (const auto& bytes : paths) {
        EXPECT_EQ(app::utf8(app::text(bytes)), bytes);
    }
    EXPECT_EQ(app::text("/home/al/caf\xC3\xA9"), QString::fromUtf8("/home/al/caf\xC3\xA9"));
}

TEST_F(FlowTest, RefusedItemsStayListedAndStillCountInTheHistory) {
    junkFixture();
    auto& s = start();
    s.junk().scan(false);
    ASSERT_TRUE(waitIdle());
    auto items = junkItems();
    ScanItem secret;
    secret.path = tree.file(".ssh/id_rsa", 4096);
    secret.size = 4096;
    secret.ruleID = "large-files";
    items.push_back(secret);
    const auto moved = s.junk().result()->totalBytes();
    s.clean(items, "Large files");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(), "Moved " + Format::bytes(moved) +
                             " to quarantine. Restore it within 7 days. 1 item stayed where it "
                             "was.");
    EXPECT_EQ(s.lastCleanRefusals(),
              (std::vector<Refusal>{{secret.path, "the item is protected."}}));
    EXPECT_EQ(s.quarantine().batches()[0].skipped, s.lastCleanRefusals());
    EXPECT_EQ(s.junk().result()->itemCount(), 0);
    EXPECT_TRUE(FileTools::exists(secret.path));
    EXPECT_EQ(s.quarantine().history()[0].categories,
              (std::vector<std::string>{"Application caches", "Developer tools", "Large files",
                                        "System and logs"}));
    EXPECT_EQ(s.quarantine().history()[0].itemCount, static_cast<std::int64_t>(items.size() - 1));

    // Nothing movable at all: the store's sentence, nothing else changes.
    s.clean({secret}, "Large files");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(),
              "No items could be moved to quarantine. 1 item stayed where it was: "
              "~/.ssh/id_rsa: the item is protected.");
    EXPECT_EQ(s.lastCleanRefusals().size(), 1u);
    EXPECT_EQ(s.quarantine().history().size(), 1u);
    EXPECT_EQ(s.quarantine().batches().size(), 1u);
}

TEST_F(FlowTest, AJunkCleanTakesOnlyItemsOfRulesStillOn) {
    junkFixture();
    auto& s = start();
    s.junk().scan(false);
    ASSERT_TRUE(waitIdle());
    const auto items = s.junk().result()->results[0].items;
    s.junk().setRule(fixtureRules()[0], false);
    s.junk().clean(items);
    EXPECT_EQ(s.toast(), "Those rules are off now. Run a new scan.");
    EXPECT_FALSE(s.isCleaning());
    s.junk().clean({});
    EXPECT_EQ(s.toast(), "Those rules are off now. Run a new scan.");
    for (const auto& item : items) {
        EXPECT_TRUE(FileTools::exists(item.path));
    }
}

// --- Quarantine actions ----------------------------------------------------------------------

TEST_F(FlowTest, CleansAndRestoresShowHowFarTheyAreAndStopWhenAsked) {
    const auto batch = cleanedJunkBatch();
    auto& s = *state;
    const auto count = static_cast<std::int64_t>(batch.items.size());
    std::vector<std::pair<qint64, qint64>> seen;
    QObject::connect(&s, &AppState::workProgressChanged,
                     [&] { seen.emplace_back(s.workDone(), s.workTotal()); });
    s.quarantine().restore(batch);
    ASSERT_TRUE(waitForOutcome(Operation::restore, NoticeKind::success));
    // The last item done is always shown, then the notice goes back to nothing under way.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<qint64, qint64>{count, count}),
              seen.end());
    EXPECT_EQ(seen.back(), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_TRUE(s.workText().isEmpty());

    // Stopped before its first item: nothing moves, and the notice says it was stopped.
    s.junk().scan(false);
    ASSERT_TRUE(waitIdle());
    s.junk().clean(junkItems());
    s.stopWork();
    ASSERT_TRUE(waitForOutcome(Operation::clean, NoticeKind::stopped));
    EXPECT_EQ(s.toast(), "Clean stopped. Nothing was moved.");
    for (const auto& entry : batch.items) {
        EXPECT_TRUE(FileTools::exists(entry.originalPath)) << entry.originalPath;
    }
}

TEST_F(FlowTest, RestoreDeleteAndPurgeShowTheirNotices) {
    const auto batch = cleanedJunkBatch();
    auto& s = *state;
    const auto count = static_cast<std::int64_t>(batch.items.size());

    s.quarantine().restore(batch);
    EXPECT_TRUE(s.quarantine().isRestoring());
    s.quarantine().restore(batch);  // queued behind the first: never overlapping
    ASSERT_TRUE(waitForOutcome(Operation::restore, NoticeKind::error));
    EXPECT_TRUE(shown("Nothing could be restored."));
    EXPECT_TRUE(shown("Restored " + Format::fileCount(count) + "."));
    EXPECT_EQ(s.quarantine().batches()[0].remainingBytes, 0);
    for (const auto& entry : batch.items) {
        EXPECT_TRUE(FileTools::exists(entry.originalPath)) << entry.originalPath;
    }

    s.quarantine().deletePermanently(s.quarantine().batches()[0]);
    EXPECT_TRUE(s.quarantine().isDeleting());
    ASSERT_TRUE(waitForOutcome(Operation::deleteBatch, NoticeKind::success));
    EXPECT_FALSE(s.quarantine().isDeleting());
    EXPECT_EQ(s.toast(), "Quarantine batch deleted.");
    EXPECT_TRUE(s.quarantine().batches().empty());

    s.quarantine().purgeExpired();
    EXPECT_EQ(s.toast(), "No expired batches.");
    for (int i = 0; i < 3; ++i) {
        s.clean({ScanItem{.path = tree.file("Caches/n" + std::to_string(i), 512),
                          .size = 512,
                          .ruleID = "caches",
                          .group = RuleGroup::applications}},
                "Junk clean");
        ASSERT_TRUE(waitIdle());
    }
    ASSERT_EQ(s.quarantine().batches().size(), 3u);
    clock = now() + 8 * 24h;
    s.quarantine().purgeExpired();  // the wall clock alone ages nothing
    EXPECT_EQ(s.toast(), "No expired batches.");
    // and the screen counts the days left on the clock batches age by
    EXPECT_NEAR(static_cast<double>(s.quarantine().clockSkew()), 8.0 * 86'400'000, 120'000.0);
    bootClock.sinceBoot += 8 * 24h;
    clock += 8 * 24h;
    s.quarantine().purgeExpired();
    EXPECT_EQ(s.toast(), "Removed 3 expired batches.");
    EXPECT_TRUE(s.quarantine().batches().empty());

    // Each operation ended once, with the kind its words tell.
    std::vector<std::pair<Operation, NoticeKind>> ended;
    for (const auto& [operation, outcome] : outcomes) {
        if (operation != Operation::clean) {
            ended.emplace_back(operation, outcome.kind);
        }
    }
    const auto N = NoticeKind::nothingToDo;
    EXPECT_EQ(ended, (std::vector<std::pair<Operation, NoticeKind>>{
                         {Operation::quickScan, NoticeKind::success},
                         {Operation::restore, NoticeKind::success},
                         {Operation::restore, NoticeKind::error},
                         {Operation::deleteBatch, NoticeKind::success},
                         {Operation::purge, N},
                         {Operation::purge, N},
                         {Operation::purge, NoticeKind::success}}));
}

TEST_F(FlowTest, AQuarantineThatCannotBeLockedRestoresNothingAndSaysWhy) {
    const auto batch = cleanedJunkBatch();
    auto& s = *state;
    // The lock file replaced by a folder: opening it fails as on a read-only file system.
    const auto lock = AppPaths::quarantineDirectory() + "/.lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    s.quarantine().restore(batch);
    ASSERT_TRUE(waitUntil([&] {
        return s.toast().value_or("").starts_with("Nothing was restored: ");
    })) << s.toast().value_or("");
    ASSERT_TRUE(waitIdle());
    for (const auto& entry : batch.items) {
        EXPECT_FALSE(FileTools::exists(entry.originalPath)) << entry.originalPath;
    }
    s.quarantine().purgeExpired();  // the same lock: a sentence, not an end
    EXPECT_TRUE(s.toast().has_value());
}

// --- Login items -----------------------------------------------------------------------------

TEST_F(FlowTest, TogglingALoginItemMovesItsFileAndRereadsTheList) {
    const auto agent = tree.folder("Library/LaunchAgents") + "/org.example.sync.plist";
    std::ofstream(agent, std::ios::binary)
        << platform::writePropertyList(PlistDictionary{{"Label", PlistValue{"org.example.sync"}},
                                                       {"Program", PlistValue{"/usr/bin/true"}}},
                                       false);
    auto& s = start();
    ASSERT_EQ(s.startup().items().size(), 1u);
    const auto item = s.startup().items()[0];
    s.startup().toggle(item);
    EXPECT_EQ(s.toast(), "org.example.sync will be disabled after you sign in again.");
    ASSERT_EQ(s.startup().items().size(), 1u);
    EXPECT_FALSE(s.startup().items()[0].isEnabled);
    EXPECT_FALSE(FileTools::exists(agent));

    s.startup().toggle(s.startup().items()[0]);
    EXPECT_EQ(s.toast(), "org.example.sync will be enabled after you sign in again.");
    EXPECT_TRUE(FileTools::exists(agent));

    StartupItem machineWide = item;
    machineWide.canToggle = false;
    s.clearNotice();
    s.startup().toggle(machineWide);
    EXPECT_FALSE(s.toast().has_value());
}

// --- Applications and uninstall --------------------------------------------------------------

class UninstallTest : public FlowTest {
  protected:
    std::string bundle(const std::string& name, const std::string& id) {
        const auto path = tree.folder("Applications/" + name + ".app");
        tree.file("Applications/" + name + ".app/Contents/Resources/data", 64 * 1024);
        std::ofstream(path + "/Contents/Info.plist", std::ios::binary)
            << platform::writePropertyList(
                   PlistDictionary{{"CFBundleIdentifier", PlistValue{id}},
                                   {"CFBundleName", PlistValue{name}},
                                   {"CFBundleExecutable", PlistValue{name}}},
                   false);
        return path;
    }

    // The sheet's step: the leftovers of `app` are searched and shown.
    bool showLeftovers(AppState& s, const InstalledApp& app) {
        bool shown = false;
        const auto connection = QObject::connect(
            &s.applications(), &ApplicationsFeature::leftoversFound, [&] { shown = true; });
        s.applications().findLeftovers(app::text(app.path));
        const bool found = waitUntil([&] { return shown; });
        QObject::disconnect(connection);
        return found;
    }

    // Runs a copy of sleep from inside the bundle, which ignores the quit request when told.
    pid_t launch(const std::string& bundlePath, const std::string& name, bool refuses) {
        const auto program = bundlePath + "/Contents/MacOS/" + name;
        std::filesystem::create_directories(bundlePath + "/Contents/MacOS");
        std::filesystem::copy_file("/bin/sleep", program);
        const pid_t child = ::fork();
        if (child == 0) {
            if (refuses) {
                ::signal(SIGTERM, SIG_IGN);  // kept across exec
            }
            ::execl(program.c_str(), name.c_str(), "60", nullptr);
            ::_exit(127);
        }
        children.push_back(child);
        for (int i = 0; i < 2000 && platform::processesInside(bundlePath).empty(); ++i) {
            ::usleep(1000);
        }
        return child;
    }

    void TearDown() override {
        for (const auto child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        FlowTest::TearDown();
    }

    const InstalledApp& loaded(const std::string& name) {
        state->applications().load(true);
        EXPECT_TRUE(waitIdle());
        const auto& apps = state->applications().apps();
        const auto found = std::find_if(apps.begin(), apps.end(),
                                        [&](const InstalledApp& a) { return a.name == name; });
        EXPECT_NE(found, apps.end()) << name;
        return *found;
    }

    std::vector<ScanItem> leftoversOf(const InstalledApp& app) {
        std::optional<std::vector<ScanItem>> found;
        state->applications().leftovers(
            app, [&](std::vector<ScanItem> items) { found = std::move(items); });
        EXPECT_TRUE(waitUntil([&] { return found.has_value(); }));
        return found.value_or(std::vector<ScanItem>{});
    }

    std::vector<pid_t> children;
};

TEST_F(UninstallTest, LoadingApplicationsOnlyAgainWhenForced) {
    bundle("Alpha", "org.example.alpha");
    auto& s = start();
    s.applications().load(false);
    EXPECT_TRUE(s.applications().isLoading());
    s.applications().load(false);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(s.applications().apps().size(), 1u);
    bundle("Beta", "org.example.beta");
    s.applications().load(false);
    EXPECT_FALSE(s.applications().isLoading());
    EXPECT_EQ(s.applications().apps().size(), 1u);
    s.applications().load(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.applications().apps().size(), 2u);
}

TEST_F(UninstallTest, WithoutLeftoversTheAppGoesToTheTrashAndTheHistory) {
    const auto path = bundle("Alpha", "org.example.alpha");
    auto& s = start();
    const auto app = loaded("Alpha");
    EXPECT_TRUE(leftoversOf(app).empty());
    s.applications().uninstall(app, {});
    EXPECT_TRUE(s.applications().isUninstalling());
    s.applications().uninstall(app, {});  // ignored
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(), "Alpha is in the Trash. No leftovers were found.");
    EXPECT_FALSE(FileTools::exists(path));
    EXPECT_TRUE(FileTools::exists(tree.path(".local/share/Trash/files/Alpha.app")));
    EXPECT_TRUE(s.applications().apps().empty());
    ASSERT_EQ(s.quarantine().history().size(), 1u);
    EXPECT_EQ(s.quarantine().history()[0].itemCount, 1);
    EXPECT_EQ(s.quarantine().history()[0].bytes, app.size);
    EXPECT_EQ(s.quarantine().history()[0].categories, std::vector<std::string>{"Uninstall"});
    EXPECT_EQ(s.quarantine().history()[0].note, "Uninstalled Alpha");
    EXPECT_FALSE(s.quarantine().history()[0].batchID.has_value());
}

TEST_F(UninstallTest, LeftoversGoIntoABatchAfterTheAppQuits) {
    const auto path = bundle("Beta", "org.example.beta");
    tree.file("Library/Caches/org.example.beta/cache.db", 32 * 1024);
    tree.file("Library/Preferences/org.example.beta.plist", 1024);
    auto& s = start();
    const auto app = loaded("Beta");
    const auto leftovers = leftoversOf(app);
    ASSERT_EQ(leftovers.size(), 2u);
    const pid_t child = launch(path, "Beta", false);
    s.applications().uninstall(app, leftovers);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(platform::hasTerminated(child));
    EXPECT_EQ(s.toast(), "Beta is in the Trash. Leftovers can be restored for 7 days.");
    ASSERT_EQ(s.quarantine().batches().size(), 1u);
    EXPECT_EQ(s.quarantine().batches()[0].note, "Uninstall Beta");
    EXPECT_EQ(static_cast<std::size_t>(s.quarantine().batches()[0].itemCount), 2u);
    EXPECT_EQ(s.quarantine().history()[0].itemCount, 3);
    EXPECT_EQ(s.quarantine().history()[0].bytes,
              app.size + s.quarantine().batches()[0].remainingBytes);
    EXPECT_EQ(s.quarantine().history()[0].batchID, s.quarantine().batches()[0].id);
    EXPECT_FALSE(FileTools::exists(tree.path("Library/Caches/org.example.beta")));
}

TEST_F(UninstallTest, AnAppThatWillNotQuitIsLeftAlone) {
    const auto path = bundle("Gamma", "org.example.gamma");
    tree.file("Library/Caches/org.example.gamma/cache.db", 4096);
    auto o = options();
    o.quitPolls = 3;
    auto& s = start(o);
    const auto app = loaded("Gamma");
    const auto leftovers = leftoversOf(app);
    const pid_t child = launch(path, "Gamma", true);
    s.applications().uninstall(app, leftovers);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.toast(), "Quit Gamma first, then try again.");
    EXPECT_FALSE(platform::hasTerminated(child));
    EXPECT_TRUE(FileTools::exists(path));
    EXPECT_TRUE(FileTools::exists(tree.path("Library/Caches/org.example.gamma")));
    EXPECT_TRUE(s.quarantine().history().empty());
    EXPECT_EQ(s.applications().apps().size(), 1u);
}

// --- Scheduled scans -------------------------------------------------------------------------

class ScheduleTest : public FlowTest {
  protected:
    // 2026-12-10 09:30 UTC (the tests run in UTC), with yesterday's run stored.
    void dailyAtNine() {
        clock = Date{std::chrono::sys_days{std::chrono::year{2026} / 12 / 10} + 9h + 30min};
        ScanSchedule daily;
        daily.mode = ScheduleMode::daily;
        daily.hour = 9;
        daily.lastRun = clock - 24h;
        ScheduleStore{AppPaths::scheduleFile()}.save(daily);
    }
};

TEST_F(ScheduleTest, ADueScanStartsAtTheFirstCheckAfterStart) {
    dailyAtNine();
    junkFixture();
    auto o = options();
    o.firstScheduleCheck = 10ms;
    auto& s = start(o);
    ASSERT_TRUE(waitForOutcome(Operation::schedule, NoticeKind::success));
    EXPECT_TRUE(shown("Scheduled scan started."));
    EXPECT_EQ(s.preferences().schedule().lastRun, clock);
    EXPECT_EQ(ScheduleStore{AppPaths::scheduleFile()}.load().lastRun, clock);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(s.junk().result().has_value());
    EXPECT_EQ(s.section(), AppSection::overview);
    EXPECT_EQ(lastLine(toasts).rfind("Found ", 0), 0u);  // the result replaced the notice

    toasts.clear();
    s.checkSchedule(clock + 1min);  // the slot is used up
    EXPECT_TRUE(toasts.empty());
}

TEST_F(ScheduleTest, ADueSlotWaitsWhileAnotherScanRuns) {
    dailyAtNine();
    crowd("Crowd", 450);
    auto o = options();
    auto& gate = this->gate(o, {"large"});
    auto& s = start(o);
    s.largeFiles().setRoot(tree.path("Crowd"));
    s.largeFiles().scan();
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() == 1; }));
    s.checkSchedule(clock);
    EXPECT_FALSE(s.junk().isScanning());
    EXPECT_EQ(s.preferences().schedule().lastRun, clock - 24h);
    s.clearNotice();
    s.clean({ScanItem{.path = tree.file("Caches/x", 512), .size = 512, .ruleID = "caches"}},
            "Junk clean");
    EXPECT_TRUE(s.isCleaning());  // a clean does not hold a scheduled scan back
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !s.largeFiles().isScanning(); }));
    s.checkSchedule(clock + 10min);
    EXPECT_TRUE(s.junk().isScanning());
    EXPECT_EQ(s.preferences().schedule().lastRun, clock + 10min);
    ASSERT_TRUE(waitIdle());
}

TEST_F(ScheduleTest, AScheduleChosenNowWaitsForItsNextSlot) {
    // Thursday 2026-12-10 09:30; weekly on Monday at 09:00 was last due three days ago.
    clock = Date{std::chrono::sys_days{std::chrono::year{2026} / 12 / 10} + 9h + 30min};
    auto& s = start();
    s.preferences().setScheduleWeekday(2);
    s.preferences().setScheduleMode("weekly");
    s.checkSchedule(clock + 1min);
    EXPECT_FALSE(s.junk().isScanning());
    EXPECT_FALSE(s.toast().has_value());
    // The slot the screen names comes, and the scan with it.
    s.checkSchedule(Date{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 9h + 1min});
    EXPECT_TRUE(s.junk().isScanning());
    ASSERT_TRUE(waitIdle());
}

TEST_F(ScheduleTest, AManualScheduleNeverStartsAScan) {
    auto& s = start();
    s.checkSchedule(now());
    EXPECT_FALSE(s.junk().isScanning());
    EXPECT_FALSE(s.toast().has_value());
}

TEST_F(UninstallTest, ALeftoverThatChangedSinceTheSheetShowedItStays) {
    const auto path = bundle("Gamma", "org.example.gamma");
    const auto cache = tree.file("Library/Caches/org.example.gamma", 32 * 1024);
    const auto prefs = tree.file("Library/Preferences/org.example.gamma.plist", 1024);
    auto& s = start();
    const auto app = loaded("Gamma");
    ASSERT_TRUE(showLeftovers(s, app));
    // Written to after the sheet showed it: not what the user confirmed.
    std::ofstream(cache, std::ios::app) << std::string(4096, 'x');
    s.applications().uninstallApp(app::text(app.path), {app::text(cache), app::text(prefs)});
    // The leftovers are searched again first; then the uninstall runs.
    ASSERT_TRUE(waitUntil([&] { return s.applications().apps().empty(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(FileTools::exists(path));
    EXPECT_TRUE(FileTools::exists(cache));
    EXPECT_FALSE(FileTools::exists(prefs));
    ASSERT_EQ(s.quarantine().batches().size(), 1u);
    EXPECT_EQ(static_cast<std::size_t>(s.quarantine().batches()[0].itemCount), 1u);
    EXPECT_TRUE(s.toast().value_or("").ends_with(" 1 item stayed where it was."))
        << s.toast().value_or("");
}

TEST_F(UninstallTest, AnApplicationWhoseLeftoversAllStayIsStillToldAsGone) {
    const auto path = bundle("Delta", "org.example.delta");
    const auto cache = tree.file("Library/Caches/org.example.delta", 32 * 1024);
    auto& s = start();
    const auto app = loaded("Delta");
    ASSERT_TRUE(showLeftovers(s, app));
    std::ofstream(cache, std::ios::app) << std::string(4096, 'x');
    s.applications().uninstallApp(app::text(app.path), {app::text(cache)});
    ASSERT_TRUE(waitUntil([&] { return s.applications().apps().empty(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(FileTools::exists(path));
    EXPECT_TRUE(FileTools::exists(cache));
    EXPECT_TRUE(s.quarantine().batches().empty());
    EXPECT_EQ(s.toast(),
              "Delta is in the Trash. No leftovers could be moved. 1 item stayed where it was.");
}

TEST_F(FlowTest, SharedCopiesStayWhereTheyAreAndTheHistorySaysWhatCameBack) {
    fixture::LoopVolume volume(fixture::LoopVolume::Kind::btrfs);
    if (!volume.ready()) {
        GTEST_SKIP() << volume.why();
    }
    const auto data = fixture::incompressible(3 * 1024 * 1024, 11);
    for (const auto* name : {"a", "b", "c"}) {
        fixture::writeBytes(volume.path(name), data);
    }
    const auto digest = fixture::sha256Of(volume.path("a"));
    auto& s = start(options());
    s.duplicates().setRoot(volume.root());
    s.duplicates().setMinMB(1);
    s.duplicates().scan();
    ASSERT_TRUE(waitForOutcome(Operation::duplicateScan, NoticeKind::success));
    EXPECT_TRUE(s.duplicates().canShare());
    s.duplicates().tickAllExtraCopies();
    EXPECT_EQ(s.duplicates().tickedBytes(), 2 * 3 * 1024 * 1024);
    s.duplicates().shareTicked();
    ASSERT_TRUE(waitForOutcome(Operation::shareStorage, NoticeKind::success));
    EXPECT_EQ(s.toast(),
              "Freed 6.3 MB: 2 copies now share storage and every copy stays where it was.");
    for (const auto* name : {"a", "b", "c"}) {
        EXPECT_EQ(fixture::sha256Of(volume.path(name)), digest) << name;
    }
    // The screen shows the disk: the group frees nothing now, and nothing is ticked.
    ASSERT_EQ(s.duplicates().result()->groups.size(), 1u);
    EXPECT_TRUE(s.duplicates().result()->groups.front().sharesStorage());
    EXPECT_EQ(s.duplicates().tickedCount(), 0);
    EXPECT_TRUE(s.quarantine().batches().empty());
    ASSERT_FALSE(s.quarantine().history().empty());
    const auto& entry = s.quarantine().history().front();
    EXPECT_EQ(entry.note, "Shared 6.3 MB between 3 copies");
    EXPECT_EQ(entry.bytes, 2 * 3 * 1024 * 1024);
    EXPECT_EQ(entry.itemCount, 2);
    EXPECT_FALSE(entry.batchID);
}

TEST_F(FlowTest, WhereCopiesCannotShareStorageItIsNotOffered) {
    fixture::ScratchMount scratch;
    if (!scratch.mounted()) {
        GTEST_SKIP() << fixture::ScratchMount::skipReason;
    }
    for (const auto* name : {"a", "b"}) {
        scratch.tree().file(name, 2 * 1024 * 1024);
    }
    auto& s = start(options());
    s.duplicates().setRoot(scratch.tree().root());
    s.duplicates().setMinMB(1);
    s.duplicates().scan();
    ASSERT_TRUE(waitForOutcome(Operation::duplicateScan, NoticeKind::success));
    EXPECT_FALSE(s.duplicates().canShare());
}
