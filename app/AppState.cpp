// The controller's object itself: start-up, the settings, notices and outcomes, the volume
// figures, the timers and the scheduled scan. The clean every screen starts is in
// AppStateClean.cpp; each feature's own operations are in features/.

#include "AppState.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "AppStateWork.h"
#include "files/AppPaths.h"
#include "model/Format.h"
#include "model/RuleCatalogue.h"
#include "platform/FileSystem.h"
#include "support/Calendar.h"

namespace kelvane {

namespace {

ControllerOptions& sharedOptions() {
    static ControllerOptions options;
    return options;
}

}  // namespace

void AppState::setSharedOptions(ControllerOptions options) {
    sharedOptions() = std::move(options);
}

AppState& AppState::shared() {
    // Never destroyed: background work may still be running when the process exits.
    static auto* instance = new AppState(sharedOptions());
    return *instance;
}

AppState::AppState(ControllerOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // 1. Start values are the members' initialisers. 2. The catalogue.
    rules_ = options_.rules ? *options_.rules : RuleCatalogue::bundled();
    junk_.ruleModel_.assign(rules_);

    // Kelvane's folder of an older version moves to the XDG places once; if that fails the old
    // folder stays in use and the user is told.
    const auto migrationFailure = AppPaths::migrateLegacyFolder();

    // 3–4. Settings over the catalogue's defaults, without IDs the catalogue no longer has.
    settings_ = SettingsStore{AppPaths::settingsFile()}.load(AppSettings::defaults(rules_));
    settingsBase_ = settings_;
    std::set<std::string> known;
    for (const auto& rule : rules_) {
        known.insert(rule.id);
    }
    std::erase_if(settings_.enabledRuleIDs,
                  [&](const std::string& id) { return !known.contains(id); });
    junk_.rebuildGroups();

    // 5. The scan fields that the large file and duplicate screens edit.
    const auto megabytes = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    };
    largeFiles_.setRoot(settings_.largeFileRoot);
    largeFiles_.setMinMB(megabytes(settings_.minLargeFileMB));
    duplicates_.setRoot(settings_.duplicateRoot);
    duplicates_.setMinMB(megabytes(settings_.minDuplicateMB));

    // 6–8. The schedule; no last-scan date across restarts; the history.
    preferences_.setSchedule(ScheduleStore{AppPaths::scheduleFile()}.load());
    quarantine_.setHistory(HistoryStore{AppPaths::historyFile()}.entries());

    // 9. Expired batches go before the rest are listed.
    const auto store = quarantineStore();
    bool rebuilt = false;
    store.purgeExpired(&rebuilt);
    quarantine_.readBatches(store, rebuilt);

    // 10–11.
    startup_.readItems();
    refreshVolume();

    toastTimer_.setSingleShot(true);
    toastTimer_.setTimerType(Qt::PreciseTimer);
    connect(&toastTimer_, &QTimer::timeout, this, [this] { clearNotice(); });
    startVolumeTimer();
    startScheduleTimer();
    if (migrationFailure) {
        conclude(Operation::start, *migrationFailure, NoticeKind::error);
    }
}

AppState::~AppState() {
    junk_.stopTasks();
    largeFiles_.stopTask();
    duplicates_.stopTask();
    lifetime_.request_stop();
    stopWork();
    // The pools are destroyed next (they are the last members) and wait for their jobs.
}

void AppState::onMain(std::function<void()> update) {
    mainQueue_.post(std::move(update));
}

std::pair<std::uint64_t, std::stop_token> AppState::startTask(
    std::optional<app::TaskHandle>& slot) {
    slot = app::TaskHandle{++lastTaskID_, std::stop_source{}};
    return {slot->id, slot->stop.get_token()};
}

// --- Settings and rules ----------------------------------------------------------------------

void AppState::updateSettings(const std::function<void(AppSettings&)>& change) {
    const auto enabledBefore = settings_.enabledRuleIDs;
    change(settings_);
    emit preferences_.settingsChanged();
    // Only the rule switches touch the junk groups, and rebuilding them is the dearest thing a
    // settings change could do.
    if (settings_.enabledRuleIDs != enabledBefore) {
        junk_.rebuildGroups();
    }
}

std::optional<std::string> AppState::persistSettings() {
    settings_.lastScanDate = junk_.lastScanDate();
    std::optional<std::string> failure;
    if (options_.saveSettings) {
        try {
            // Never a stale copy over another process's change: only what changed here since
            // the last read goes into what is stored now.
            const auto enabledBefore = settings_.enabledRuleIDs;
            settings_ = SettingsStore{AppPaths::settingsFile()}.update(
                AppSettings::defaults(rules_), [&](AppSettings& stored) {
                    stored = AppSettings::merged(settingsBase_, settings_, stored);
                });
            settingsBase_ = settings_;
            if (settings_.enabledRuleIDs != enabledBefore) {  // another process switched rules
                junk_.rebuildGroups();
            }
        } catch (const std::exception& error) {
            // The change stays in this copy; the next save merges it again.
            failure = error.what();
        }
    }
    emit preferences_.settingsChanged();
    return failure;
}

std::vector<CleanRule> AppState::activeRules() const {
    std::vector<CleanRule> active;
    for (const auto& rule : rules_) {
        if (settings_.enabledRuleIDs.contains(rule.id)) {
            active.push_back(rule);
        }
    }
    return active;
}

std::vector<std::string> AppState::ignoreList() const {
    auto list = settings_.ignoreList;
    list.insert(list.end(), options_.extraIgnoreList.begin(), options_.extraIgnoreList.end());
    return list;
}

// --- Sections --------------------------------------------------------------------------------

void AppState::setSection(AppSection section) {
    if (section_ != section) {
        section_ = section;
        emit sectionChanged();
    }
}

QString AppState::sectionText() const {
    return app::text(std::string(rawValue(section_)));
}

void AppState::setSectionText(const QString& raw) {
    if (const auto section = fromRawValue<AppSection>(app::utf8(raw))) {
        setSection(*section);
    }
}

QString AppState::sectionTitle(const QString& raw) const {
    const auto section = fromRawValue<AppSection>(app::utf8(raw));
    return section ? app::text(std::string(title(*section))) : QString();
}

// --- Notices and outcomes --------------------------------------------------------------------

void AppState::notify(std::string text, NoticeKind kind) {
    notice_ = Notice{std::move(text), kind};
    emit toastChanged();
    // Each notice restarts the notice's life; there is no queue.
    toastTimer_.stop();
    toastTimer_.start(options_.toastLife);
}

void AppState::conclude(Operation operation, std::string text, NoticeKind kind) {
    if (settlingFailure_) {
        return;  // the exception's sentence is the outcome, told right after
    }
    notify(std::move(text), kind);
    emit finished(operation, *notice_);
}

void AppState::concludeQuietly(Operation operation, const Notice& outcome) {
    if (!settlingFailure_) {
        emit finished(operation, outcome);
    }
}

void AppState::clearNotice() {
    notice_.reset();
    toastTimer_.stop();
    emit toastChanged();
}

// --- Volume and timers -----------------------------------------------------------------------

void AppState::refreshVolume() {
    const auto capacity = platform::volumeCapacity(AppPaths::home());
    if (!capacity) {
        return;
    }
    const qint64 free = std::max<std::int64_t>(capacity->available, 0);
    const qint64 total = std::max<std::int64_t>(capacity->total, 0);
    if (free != freeSpace_ || total != volumeTotal_) {
        freeSpace_ = free;
        volumeTotal_ = total;
        emit volumeChanged();
    }
}

double AppState::usedFraction() const {
    if (volumeTotal_ < 1) {
        return 0;
    }
    return static_cast<double>(std::max<qint64>(volumeTotal_ - freeSpace_, 0)) /
           static_cast<double>(volumeTotal_);
}

void AppState::startVolumeTimer() {
    refreshTimer_.stop();
    refreshTimer_.disconnect();
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshVolume(); });
    refreshTimer_.start(options_.volumeInterval);
}

void AppState::startScheduleTimer() {
    scheduleTimer_.stop();
    scheduleTimer_.disconnect();
    connect(&scheduleTimer_, &QTimer::timeout, this, [this] { checkSchedule(options_.clock()); });
    scheduleTimer_.start(options_.scheduleInterval);
    firstScheduleCheck_.setSingleShot(true);
    firstScheduleCheck_.disconnect();
    connect(&firstScheduleCheck_, &QTimer::timeout, this,
            [this] { checkSchedule(options_.clock()); });
    firstScheduleCheck_.start(options_.firstScheduleCheck);
}

void AppState::stopScans() {
    junk_.stop();
    largeFiles_.stop();
    duplicates_.stop();
}

void AppState::stopWork() {
    for (auto& [id, work] : works_) {
        work.stop.request_stop();
    }
}

AppState::RunningWork AppState::beginWork(Operation operation) {
    const auto id = ++lastWorkID_;
    const auto& queued = works_.emplace(id, Queued{operation, {}}).first->second;
    // Shown a few times a second at most, and always when the last item is done.
    auto last = std::make_shared<std::atomic<std::int64_t>>(0);
    return {id, queued.stop.get_token(), [this, id, last](const QuarantineProgress& progress) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
                if (progress.done != progress.total && now - last->load() < 100) {
                    return;
                }
                last->store(now);
                onMain([this, id, progress] {
                    if (works_.contains(id)) {
                        workProgress_ = progress;
                        workShown_ = id;
                        emit workProgressChanged();
                    }
                });
            }};
}

void AppState::endWork(std::uint64_t id) {
    works_.erase(id);
    if (workShown_ == id || works_.empty()) {
        workProgress_ = {};
        workShown_ = 0;
    }
    emit workProgressChanged();
}

QString AppState::workText() const {
    const auto shown = works_.find(workShown_);
    if (shown == works_.end()) {
        return {};
    }
    const auto& p = workProgress_;
    const auto amount = Format::integer(p.done) + " of " + Format::fileCount(p.total);
    const auto bytes = p.bytes > 0 ? " (" + Format::bytes(p.bytes) + ")" : std::string();
    switch (shown->second.operation) {
        case Operation::restore:
            return app::text("Restoring " + amount + bytes + "…");
        case Operation::uninstall:
            return app::text("Moving leftovers: " + amount + bytes + "…");
        case Operation::deleteBatch:
            return app::text("Deleting " + amount + bytes + "…");
        case Operation::shareStorage:
            return app::text("Sharing storage: " + Format::integer(p.done) + " of " +
                             Format::counted(p.total, "copy", "copies") + " (" +
                             Format::bytes(p.bytes) + " compared)…");
        default:
            return app::text("Moving " + amount + " to the quarantine" + bytes + "…");
    }
}

bool AppState::anyScanRunning() const {
    return junk_.isScanning() || junk_.isDeepScanning() || largeFiles_.isScanning() ||
           duplicates_.isScanning();
}

void AppState::checkSchedule(Date now) {
    if (anyScanRunning()) {
        return;  // postponed: the next check tries again
    }
    auto schedule = preferences_.schedule();
    if (!schedule.isDue(now, Calendar::current())) {
        return;
    }
    schedule.lastRun = now;
    preferences_.setSchedule(schedule);
    try {
        ScheduleStore{AppPaths::scheduleFile()}.save(schedule);
    } catch (const std::exception&) {
        // Ignored: the in-memory lastRun still keeps this slot from running twice.
    }
    conclude(Operation::schedule, "Scheduled scan started.", NoticeKind::success);
    junk_.scan(false);
}

// --- Shared helpers --------------------------------------------------------------------------

QuarantineStore AppState::quarantineStore() const {
    return QuarantineStore{AppPaths::quarantineDirectory(), settings_.retentionDays, options_.clock,
                           options_.bootClock};
}

AppInventory AppState::inventory() const {
    return AppInventory(options_.applicationRoots, AppPaths::home(), std::nullopt);
}

void AppState::addHistory(const CleanHistoryEntry& entry) {
    const HistoryStore store{AppPaths::historyFile()};
    historyFailure_.reset();
    try {
        store.add(entry);
    } catch (const std::exception& error) {
        // The clean itself happened; the history is read back below, without the entry.
        historyFailure_ = error.what();
    }
    quarantine_.setHistory(store.entries());
}

}  // namespace kelvane
