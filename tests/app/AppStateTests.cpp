// The controller's object: start-up, settings and rules, derived values, notices and the
// models QML reads.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <fstream>

#include "ControllerTest.h"
#include "DeepScanProgress.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "platform/FileIO.h"
#include "quarantine/HistoryStore.h"
#include "quarantine/QuarantineStore.h"
#include "settings/SettingsStore.h"
#include "support/Json.h"

using namespace kelvane;
using namespace std::chrono_literals;

namespace {

class StartupTest : public fixture::ControllerTest {};

json::Json readJson(const std::string& path) {
    return json::Json::parse(platform::readFile(path));
}

}  // namespace

TEST_F(StartupTest, LoadsSettingsDropsUnknownRulesAndForgetsTheLastScanDate) {
    AppSettings stored = AppSettings::defaults(fixtureRules());
    stored.enabledRuleIDs = {"logs", "gone-rule"};
    stored.lastScanDate = clock - 24h;
    stored.minLargeFileMB = 250;
    stored.duplicateRoot = tree.path("Media");
    SettingsStore{AppPaths::settingsFile()}.save(stored);

    auto& s = start();
    EXPECT_EQ(s.settings().enabledRuleIDs, (std::set<std::string>{"logs"}));
    EXPECT_FALSE(s.junk().lastScanDate().has_value());
    EXPECT_EQ(s.largeFiles().minMB(), 250);
    EXPECT_EQ(s.duplicates().root(), tree.path("Media"));
    EXPECT_EQ(s.section(), AppSection::overview);
    EXPECT_EQ(s.junk().scanMode(), ScanMode::quick);
    EXPECT_FALSE(s.toast().has_value());
    // Not saved at start: the file keeps the unknown ID until the next save.
    EXPECT_EQ(readJson(AppPaths::settingsFile())["enabledRuleIDs"].size(), 2u);

    // A save before any scan writes no last-scan date.
    s.persistSettings();
    const auto saved = readJson(AppPaths::settingsFile());
    EXPECT_FALSE(saved.contains("lastScanDate"));
    EXPECT_EQ(saved["enabledRuleIDs"], json::Json::array({"logs"}));
}

TEST_F(StartupTest, PurgesExpiredBatchesBeforeListingTheRestAndMeasuresTheVolume) {
    const QuarantineStore store{AppPaths::quarantineDirectory(), 7};
    const auto make = [&](const std::string& name) {
        ScanItem item;
        item.path = tree.file("Caches/" + name, 2048);
        item.size = 2048;
        item.ruleID = "caches";
        item.group = RuleGroup::applications;
        return store.quarantine({item}, fixtureRules(), {}, name);
    };
    make("old");
    clock = now() + 8 * 24h;  // the batch's week is over by then
    auto& s = start();
    EXPECT_TRUE(s.quarantine().batches().empty());
    EXPECT_EQ(s.quarantine().bytes(), 0);
    EXPECT_GT(s.volumeTotal(), 0);
    EXPECT_GT(s.freeSpace(), 0);
    EXPECT_GT(s.usedFraction(), 0.0);
    EXPECT_LE(s.usedFraction(), 1.0);
}

TEST_F(StartupTest, AnUnreadableQuarantineIndexIsRebuiltAndSaysSo) {
    const QuarantineStore store{AppPaths::quarantineDirectory(), 7};
    ScanItem item;
    item.path = tree.file("Caches/kept", 2048);
    item.size = 2048;
    item.ruleID = "caches";
    const auto batch = store.quarantine({item}, fixtureRules(), {}, "kept");
    std::ofstream(store.indexFile()) << "[{ damaged";
    auto& s = start();
    ASSERT_EQ(s.quarantine().batches().size(), 1u);
    EXPECT_EQ(s.quarantine().batches()[0].id, batch.id);
    EXPECT_EQ(s.toast(), rebuiltIndexNotice);
    EXPECT_EQ(platform::readFile(store.indexFile() + ".damaged"), "[{ damaged");
}

TEST_F(StartupTest, DamagedStoresGiveDefaultsWithoutANotice) {
    AppPaths::ensureSupportDirectory();
    for (const auto& file : {AppPaths::settingsFile(), AppPaths::scheduleFile(),
                             AppPaths::historyFile(), AppPaths::quarantineIndexFile()}) {
        std::ofstream(file) << "{ not json";
    }
    auto& s = start();
    EXPECT_EQ(s.settings(), AppSettings::defaults(fixtureRules()));
    EXPECT_EQ(s.preferences().schedule(), ScanSchedule{});
    EXPECT_TRUE(s.quarantine().history().empty());
    EXPECT_TRUE(s.quarantine().batches().empty());
    EXPECT_FALSE(s.toast().has_value());
}

TEST_F(StartupTest, ChoicesOutsideTheirRangesAreRefusedWithTheRange) {
    auto& s = start();
    const auto settings = s.settings();
    const auto schedule = s.preferences().schedule();
    struct Case {
        std::function<void()> choose;
        const char* says;
    };
    const Case cases[] = {
        {[&] { s.preferences().setRetentionDays(0); },
         "Cleaned items can be kept for 1 to 36,500 days."},
        {[&] { s.preferences().setRetentionDays(36'501); },
         "Cleaned items can be kept for 1 to 36,500 days."},
        {[&] { s.preferences().setScheduleTime(25, 0); },
         "A scheduled time is from 00:00 to 23:59."},
        {[&] { s.preferences().setScheduleTime(9, 60); },
         "A scheduled time is from 00:00 to 23:59."},
        {[&] { s.preferences().setScheduleWeekday(9); },
         "A scheduled weekday is from 1 (Sunday) to 7 (Saturday)."},
        {[&] { s.largeFiles().chooseMinMB(-1); }, "A minimum size is from 0 to 8,000,000 MB."},
    };
    for (const auto& c : cases) {
        c.choose();
        EXPECT_EQ(s.toast(), c.says);
        EXPECT_EQ(s.settings(), settings);
        EXPECT_EQ(s.preferences().schedule(), schedule);
    }
    EXPECT_FALSE(FileTools::exists(AppPaths::settingsFile()));
    s.preferences().setRetentionDays(36'500);
    EXPECT_EQ(s.settings().retentionDays, 36'500);
}

// The junk groups are rebuilt for a rule switched on or off, never for other settings.
TEST_F(StartupTest, OnlyRuleSwitchesRebuildTheJunkGroups) {
    auto& s = start();
    int rebuilt = 0;
    QObject::connect(&s.junk(), &JunkFeature::rulesChanged, [&] { ++rebuilt; });
    s.preferences().setRetentionDays(14);
    s.largeFiles().chooseMinMB(5);
    EXPECT_EQ(rebuilt, 0);
    s.junk().setRule(fixtureRules()[0], false);
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(StartupTest, RuleSwitchesAreSavedAndResetToTheDefaults) {
    auto& s = start();
    const auto rules = fixtureRules();
    s.junk().setRule(rules[2], true);
    s.junk().setRule(rules[0], false);
    EXPECT_EQ(s.settings().enabledRuleIDs, (std::set<std::string>{"browser", "caches", "builds"}));
    EXPECT_EQ(SettingsStore{AppPaths::settingsFile()}.load({}).enabledRuleIDs,
              s.settings().enabledRuleIDs);
    EXPECT_FALSE(s.toast().has_value());
    std::vector<std::string> active;
    for (const auto& rule : s.activeRules()) {
        active.push_back(rule.id);
    }
    EXPECT_EQ(active, (std::vector<std::string>{"caches", "browser", "builds"}));

    // The rule model's switch role follows.
    auto* model = s.junk().ruleModel();
    const int enabledRole = model->roleNames().key("enabled");
    EXPECT_FALSE(model->data(model->index(0), enabledRole).toBool());
    EXPECT_TRUE(model->data(model->index(2), enabledRole).toBool());

    s.junk().resetRules();
    EXPECT_EQ(s.settings().enabledRuleIDs, (std::set<std::string>{"logs", "caches", "builds"}));
    EXPECT_EQ(s.toast(), "Rule selection reset to the safe defaults.");
}

TEST_F(StartupTest, IgnoreListTakesStandardisedPathsOnce) {
    auto& s = start();
    s.preferences().addIgnore(tree.root() + "/a/b/../c");
    EXPECT_EQ(s.settings().ignoreList, std::vector<std::string>{tree.root() + "/a/c"});
    EXPECT_EQ(s.toast(), "Added c to the ignore list.");
    s.clearNotice();
    s.preferences().addIgnore(tree.root() + "/a/./c");
    EXPECT_EQ(s.settings().ignoreList.size(), 1u);
    EXPECT_FALSE(s.toast().has_value());
    EXPECT_EQ(SettingsStore{AppPaths::settingsFile()}.load({}).ignoreList, s.settings().ignoreList);
}

TEST_F(StartupTest, AChangeHereNeverWritesAStaleCopyOverAnotherProcesssChange) {
    auto& s = start();
    // Meanwhile a command in another process adds an ignore entry and switches a rule off.
    const SettingsStore store{AppPaths::settingsFile()};
    store.update(s.settings(), [&](AppSettings& settings) {
        settings.ignoreList.push_back(tree.root() + "/theirs");
        settings.enabledRuleIDs.erase("logs");
    });
    s.preferences().addIgnore(tree.root() + "/mine");
    const auto stored = store.load({});
    EXPECT_EQ(stored.ignoreList,
              (std::vector<std::string>{tree.root() + "/theirs", tree.root() + "/mine"}));
    EXPECT_FALSE(stored.enabledRuleIDs.contains("logs"));
    EXPECT_EQ(s.settings(), stored);  // and the window now shows both
}

TEST_F(StartupTest, GroupsRulesInGroupOrderLeavingOutEmptyGroups) {
    auto o = options();
    auto rules = fixtureRules();
    rules.erase(rules.begin() + 3);  // no developer rule
    std::swap(rules[0], rules[2]);   // catalogue order: browser, caches, logs
    o.rules = rules;
    auto& s = start(o);
    const auto& groups = s.junk().groupModel()->rows();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].group, RuleGroup::system);
    EXPECT_EQ(groups[1].group, RuleGroup::applications);
    EXPECT_EQ(groups[2].group, RuleGroup::browsers);
    EXPECT_FALSE(s.junk().resultOf(rules[0]).has_value());
}

TEST_F(StartupTest, ANoticeLivesItsTimeAndANewOneReplacesItAndStartsAgain) {
    auto o = options();
    o.toastLife = 600ms;
    auto& s = start(o);
    s.notify("First.", NoticeKind::success);
    QTest::qWait(350);
    s.notify("Second.", NoticeKind::error);
    EXPECT_EQ(s.notice(), (Notice{"Second.", NoticeKind::error}));
    QTest::qWait(400);  // past the first notice's end
    EXPECT_EQ(s.toast(), "Second.");
    EXPECT_TRUE(waitUntil([&] { return !s.toast().has_value(); }));
    EXPECT_EQ(toasts, (std::vector<std::string>{"First.", "Second."}));
}

TEST_F(StartupTest, TheVolumeTimerMeasuresAgain) {
    auto o = options();
    o.volumeInterval = 20ms;
    auto& s = start(o);
    QSignalSpy spy(&s, &AppState::volumeChanged);
    tree.file("filler", 8 * 1024 * 1024);
    ::sync();
    EXPECT_TRUE(waitUntil([&] { return spy.count() > 0; }, 5000));
}

TEST(DeepScanProgress, MapsEachStageOntoItsShareOfTheBar) {
    struct Case {
        const char* name;
        double got;
        double expected;
    };
    const Case cases[] = {
        {"no rules", deepScan::junkFraction({"x", 0, 0, 0}), 0.0},
        {"half the rules", deepScan::junkFraction({"x", 2, 4, 0}), 0.225},
        {"rules beyond the total", deepScan::junkFraction({"x", 9, 4, 0}), 0.45},
        {"first large file", deepScan::largeFraction(0), 0.45},
        {"100,000 large candidates", deepScan::largeFraction(100'000), 0.575},
        {"200,000 large candidates", deepScan::largeFraction(200'000), 0.70},
        {"300,000 large candidates", deepScan::largeFraction(300'000), 0.70},
        {"first duplicate candidate", deepScan::duplicateFraction(0), 0.72},
        {"150,000 duplicate candidates", deepScan::duplicateFraction(150'000), 0.98},
        {"a million duplicate candidates", deepScan::duplicateFraction(1'000'000), 0.98},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.got, c.expected, 1e-12) << c.name;
    }
    EXPECT_EQ(deepScan::checkedText("Large files", 12345), "Large files: 12,345 checked");
    EXPECT_EQ(deepScan::checkedText("Duplicates", 7), "Duplicates: 7 checked");
}

namespace {

// The properties of a value type that are not fields of its record: whether there is a
// result, and the threshold in the screens' whole megabytes.
template <class Record, class Value>
std::vector<std::string> propertiesWithoutAField() {
    std::vector<std::string> missing;
    const auto& meta = Value::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const std::string name = meta.property(i).name();
        if (name != "present" && name != "minMB" && findField<Record>(name) == nullptr) {
            missing.push_back(name);
        }
    }
    return missing;
}

}  // namespace

// The window's summaries and kelvane-cli's --json read the same description of a result.
TEST(FirstRows, APageFollowsItsListAndGrowsWhenAsked) {
    BatchModel batches(nullptr);
    FirstRowsModel page(&batches, 2, nullptr);
    QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<QuarantineBatch> list(5);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].id = std::string(1, static_cast<char>('a' + i));
    }
    batches.assign(list);
    EXPECT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.total(), 5);
    page.showMore();
    EXPECT_EQ(page.rowCount(), 4);
    // A batch deleted from the page: the next one moves up into it.
    list.erase(list.begin());
    batches.assign(list);
    ASSERT_EQ(page.rowCount(), 4);
    EXPECT_EQ(page.index(3, 0).data(static_cast<int>(BatchModel::Role::batchID)), "e");
    page.showMore();
    EXPECT_EQ(page.rowCount(), 4);  // all there is
}

TEST(ValueTypes, EveryPropertyIsAFieldOfItsRecord) {
    EXPECT_EQ((propertiesWithoutAField<JunkScanResult, app::JunkSummaryValue>()),
              std::vector<std::string>{});
    EXPECT_EQ((propertiesWithoutAField<LargeFileScan, app::LargeScanValue>()),
              std::vector<std::string>{});
    EXPECT_EQ((propertiesWithoutAField<DuplicateScan, app::DuplicateScanValue>()),
              std::vector<std::string>{});
}
