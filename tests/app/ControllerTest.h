#pragma once

// The controller under test: a real AppState over the test's temporary home folder, with a
// fixture catalogue, a settable clock and short timer intervals, plus a gate that holds a
// scan's background thread at its first progress report.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppState.h"
#include "HomeTest.h"
#include "TempTree.h"

namespace kelvane::fixture {

// Holds progress reports of the given scan kinds on their background thread until the test
// releases them. Each arming holds one report, the next to come from any thread; reports are
// numbered in the order they are held. The gate starts armed `armed` times.
class ScanGate {
  public:
    ScanGate(std::vector<std::string> kinds, int armed) : kinds_(std::move(kinds)), armed_(armed) {}

    void operator()(std::string_view kind) {
        if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) {
            return;
        }
        std::unique_lock lock(mutex_);
        if (armed_ == 0 || all_) {
            return;
        }
        --armed_;
        const int number = arrivals_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.contains(number) || all_; });
    }

    int arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    void arm() {
        std::lock_guard lock(mutex_);
        ++armed_;
    }
    void release(int number) {
        std::lock_guard lock(mutex_);
        released_.insert(number);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }

  private:
    std::vector<std::string> kinds_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int armed_ = 0;
    int arrivals_ = 0;
    std::set<int> released_;
    bool all_ = false;
};

class ControllerTest : public HomeTest {
  protected:
    void TearDown() override {
        if (gate_) {
            gate_->releaseAll();
        }
        state.reset();
        HomeTest::TearDown();
    }

    // A catalogue of four rules over folders of the fixture tree.
    std::vector<CleanRule> fixtureRules() const {
        const auto rule = [&](std::string id, RuleGroup group, std::string folder,
                              std::vector<std::string> includes, std::int64_t minAge, bool on,
                              RuleGranularity granularity) {
            CleanRule r;
            r.id = std::move(id);
            r.name = r.id + " rule";
            r.group = group;
            r.path = tree.path(folder);
            r.includes = std::move(includes);
            r.minAgeDays = minAge;
            r.defaultEnabled = on;
            r.granularity = granularity;
            return r;
        };
        return {
            rule("logs", RuleGroup::system, "Logs", {"*.log"}, 7, true, RuleGranularity::files),
            rule("caches", RuleGroup::applications, "Caches", {}, 0, true, RuleGranularity::tree),
            rule("browser", RuleGroup::browsers, "Browser", {"*"}, 0, false,
                 RuleGranularity::files),
            rule("builds", RuleGroup::developer, "Builds", {}, 0, true, RuleGranularity::tree),
        };
    }

    ControllerOptions options() {
        ControllerOptions o;
        o.clock = [this] { return clock; };
        o.bootClock = [this] { return bootClock; };
        // Long enough never to fire on their own unless a test shortens them.
        o.volumeInterval = std::chrono::hours(1);
        o.scheduleInterval = std::chrono::hours(1);
        o.firstScheduleCheck = std::chrono::hours(1);
        o.quitPollInterval = std::chrono::milliseconds(20);
        o.rules = fixtureRules();
        o.applicationRoots = std::vector<std::string>{tree.path("Applications")};
        return o;
    }

    AppState& start(ControllerOptions o) {
        modelTesters.clear();
        state = std::make_unique<AppState>(std::move(o));
        // Every list the screens read is checked against Qt's model rules through each flow:
        // a wrong row count, a stale index or a change without its signals ends the test.
        for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
                 state->junk().ruleModel(), state->junk().groupModel(), state->junk().itemModel(),
                 state->largeFiles().itemModel(), state->duplicates().groupModel(),
                 state->applications().appModel(), state->applications().matching(),
                 state->startup().itemModel(), state->quarantine().batchModel(),
                 state->quarantine().historyModel(), state->quarantine().shownBatches(),
                 state->quarantine().reviewModel()}) {
            modelTesters.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
        QObject::connect(state.get(), &AppState::finished,
                         [this](Operation operation, const Notice& outcome) {
                             outcomes.emplace_back(operation, outcome);
                         });
        QObject::connect(state.get(), &AppState::toastChanged, [this] {
            if (state->toast()) {
                toasts.push_back(*state->toast());
            }
        });
        return *state;
    }
    AppState& start() { return start(options()); }

    // A gate on scans of the given kinds, installed in the options before start.
    ScanGate& gate(ControllerOptions& o, std::vector<std::string> kinds, int armed = 1) {
        gate_ = std::make_shared<ScanGate>(std::move(kinds), armed);
        o.progressProbe = [g = gate_](std::string_view k) { (*g)(k); };
        return *gate_;
    }

    static bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
        return QTest::qWaitFor(condition, ms);
    }

    // The notice was shown at some point since the controller started.
    bool shown(const std::string& notice) const {
        return std::find(toasts.begin(), toasts.end(), notice) != toasts.end();
    }
    // An operation of that kind ended so since the controller started.
    bool waitForOutcome(Operation operation, NoticeKind kind) {
        return waitUntil([&] {
            return std::any_of(outcomes.begin(), outcomes.end(), [&](const auto& outcome) {
                return outcome.first == operation && outcome.second.kind == kind;
            });
        });
    }
    bool idle() const {
        return !state->junk().isScanning() && !state->largeFiles().isScanning() &&
               !state->duplicates().isScanning() && !state->isCleaning() &&
               !state->applications().isUninstalling() && !state->applications().isLoading() &&
               !state->quarantine().isRestoring();
    }

    Date clock = now();
    platform::BootClock bootClock{"test-boot", std::chrono::hours(1)};
    std::unique_ptr<AppState> state;
    // Declared after the controller, so they go before its models do.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;
    std::vector<std::string> toasts;
    std::vector<std::pair<Operation, Notice>> outcomes;

  private:
    std::shared_ptr<ScanGate> gate_;
};

}  // namespace kelvane::fixture
