// The controller's other actions: the quarantine, login items, applications and their
// uninstall, the scheduled scan, and the QML entry points that name records by identifier.

#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <variant>

#include "AppState.h"
#include "AppStateWork.h"
#include "files/AppPaths.h"
#include "model/Format.h"
#include "platform/RunningProcesses.h"
#include "platform/Uuid.h"
#include "scan/CleanScanner.h"
#include "system/StartupItems.h"

namespace kelvane {

// --- Quarantine ------------------------------------------------------------------------------

void AppState::restore(const QuarantineBatch& batch) {
    // The store is built here from the current settings and clocks and captured by value into both
    // lambdas, so the job and its completion handler work on the same quarantine directory and
    // retention even if the settings change in between.
    const auto store = quarantineStore();
    // Restores go to indexWriter_, the one-thread pool that runs index-rewriting jobs one at a
    // time in start order, so a restore never interleaves with a clean or an uninstall's move.
    inBackground(
        indexWriter_,
        [store, id = batch.id] {
            // A quarantine that cannot be locked (read-only, or its lock file damaged) restores
            // nothing and says why; it never ends the program.
            try {
                // Only this batch's ID is asked for; the store reports how many items came back,
                // which failed, whose owner changed and whether a stop ended it early.
                return store.restore(std::set<std::string>{id});
            } catch (const std::exception& error) {
                // A failure to lock travels as an ordinary result, so the completion handler below
                // still re-reads the batches and the volume and shows the sentence.
                RestoreResult nothing;
                nothing.failed.push_back("Nothing was restored: " + std::string(error.what()));
                return nothing;
            }
        },
        [store](AppState& self, RestoreResult result) {
            // The batch list is read again whatever the outcome, since part of a batch may have
            // moved back before a failure or a stop.
            self.setBatches(store.batches());
            self.refreshVolume();
            // Every per-item failure is kept, plus the stop reason when there is one, for callers
            // that need more than the notice.
            self.lastRestoreFailures_ = result.failed;
            // A stop is checked before any other outcome: with 3 items restored and then a stop,
            // the notice is "Restored " with the file count of 3, followed by the stop reason, and
            // is shown as an error.
            if (result.stopped) {
                self.lastRestoreFailures_.push_back(*result.stopped);
                self.notify(
                    result.restored == 0
                        ? *result.stopped
                        : "Restored " + Format::fileCount(result.restored) + ". " + *result.stopped,
                    NoticeKind::error);
            } else if (result.restored == 0) {
                // Nothing restored and no stop: the first failure explains it, or a general
                // sentence when the store gave none.
                self.notify(
                    result.failed.empty() ? "Nothing could be restored." : result.failed.front(),
                    NoticeKind::error);
            } else if (result.failed.empty()) {
                // Every item came back; this is the only branch shown as a success.
                auto notice = "Restored " + Format::fileCount(result.restored) + ".";
                // ownerChanged counts items restored with the user as owner; one gets the singular
                // sentence, 2 or more the plural one with the number.
                if (const auto n = std::ssize(result.ownerChanged); n > 0) {
                    notice += n == 1 ? " 1 item came back owned by you: across file systems its "
                                       "owner could not be kept."
                                     : " " + Format::integer(n) +
                                           " items came back owned by you: across file systems "
                                           "their owner could not be kept.";
                }
                self.notify(notice, NoticeKind::success);
            } else {
                // Part of the batch stayed: saying only "Restored" would report it as done.
                self.notify("Restored " + Format::fileCount(result.restored) + ". " +
                                Format::fileCount(std::ssize(result.failed)) +
                                " could not be restored.",
                            NoticeKind::error);
            }
        });
}

// Runs on the calling thread, not on indexWriter_, and shows its outcome as soon as the store
// returns.
void AppState::deletePermanently(const QuarantineBatch& batch) {
    const auto store = quarantineStore();
    try {
        store.deletePermanently(batch.id);
    } catch (const std::exception& error) {
        // Part of it may be gone: the list shows what the quarantine holds now.
        setBatches(store.batches());
        // The store's own message becomes the notice; the batch list above was already refreshed.
        notify(std::string(error.what()), NoticeKind::error);
        return;
    }
    // Read back from disk so the deleted batch leaves the list.
    setBatches(store.batches());
    notify("Quarantine batch deleted.", NoticeKind::success);
}

// With 2 batches past their retention the notice reads "Removed 2 expired batches." as a success;
// with none it is a nothingToDo notice.
void AppState::purgeExpired() {
    const auto store = quarantineStore();
    std::int64_t removed = 0;
    try {
        removed = store.purgeExpired();
    } catch (const std::exception& error) {
        notify(std::string(error.what()), NoticeKind::error);
        // On failure the batch list is left as it was and only the error is shown.
        return;
    }
    setBatches(store.batches());
    notify(removed != 0 ? "Removed " + std::to_string(removed) + " expired batches."
                        : std::string("No expired batches."),
           removed != 0 ? NoticeKind::success : NoticeKind::nothingToDo);
}

// --- Login items -----------------------------------------------------------------------------

void AppState::toggleStartup(const StartupItem& chosen) {
    // A copy: the caller's item may be a row of the list that is about to be replaced.
    const StartupItem item = chosen;
    // Items that cannot be switched are ignored without a notice.
    if (!item.canToggle) {
        return;
    }
    // The new state is the opposite of the copy's, read before the list can be replaced.
    const bool enable = !item.isEnabled;
    try {
        // The switch uses the current startup sources and the options' command runner, which tests
        // replace.
        StartupItems::setStartupItem(item, enable, StartupSources::current(), options_.runCommand);
    } catch (const std::exception& error) {
        // Part of the switch may have happened: the list shows what is on disk now.
        setStartupItems(StartupItems::startupItems());
        notify(std::string(error.what()), NoticeKind::error);
        return;
    }
    // The list is read back from disk so the row shows the new state; the notice says it applies
    // after signing in again.
    setStartupItems(StartupItems::startupItems());
    notify(item.label + (enable ? " will be enabled after you sign in again."
                                : " will be disabled after you sign in again."),
           NoticeKind::success);
}

// Reads the list again unconditionally and always reports success.
void AppState::reloadStartupItems() {
    setStartupItems(StartupItems::startupItems());
    notify("Startup list refreshed.", NoticeKind::success);
}

// --- Applications ----------------------------------------------------------------------------

void AppState::loadApplications(bool force) {
    // One load at a time; without force the cached list is reused, but an empty list is always
    // loaded again.
    if (isLoadingApps_ || (!force && !installedApps().empty())) {
        return;
    }
    // The flag is set before queuing and cleared only in the completion handler, which also blocks
    // a second load meanwhile.
    setFlag(&AppState::isLoadingApps_, true, &AppState::isLoadingAppsChanged);
    inBackground(
        workers_,
        [inventory = inventory(), stop = lifetime_.get_token()] {
            return inventory.applications(stop);
        },
        [](AppState& self, std::vector<InstalledApp> list) {
            self.setInstalledApps(std::move(list));
            self.setFlag(&AppState::isLoadingApps_, false, &AppState::isLoadingAppsChanged);
        });
}

// The search runs on workers_ with the current installed list copied in; `done` is called from the
// completion handler with the items found.
void AppState::leftovers(const InstalledApp& app, std::function<void(std::vector<ScanItem>)> done) {
    inBackground(
        workers_,
        [inventory = inventory(), app, others = installedApps()] {
            return inventory.leftovers(app, others);
        },
        [done = std::move(done)](AppState&, std::vector<ScanItem> items) {
            done(std::move(items));
        });
}

void AppState::uninstall(const InstalledApp& app, const std::vector<ScanItem>& leftovers) {
    // While an uninstall runs, including its wait for the app to quit, further requests do
    // nothing.
    if (isUninstalling_) {
        return;
    }
    setFlag(&AppState::isUninstalling_, true, &AppState::isUninstallingChanged);
    // Each process of the app is asked to quit; finishUninstall then waits for them to end.
    auto running = AppInventory::processesOf(app);
    for (const auto pid : running) {
        platform::requestQuit(pid);
    }
    // With the defaults, 25 polls of 200 ms give the app about 5 seconds to quit before the
    // uninstall is given up.
    finishUninstall(app, leftovers, std::move(running), options_.quitPolls);
}

void AppState::finishUninstall(const InstalledApp& app, const std::vector<ScanItem>& leftovers,
                               std::vector<pid_t> running, int pollsLeft) {
    // Processes that have ended drop out on each pass, so the wait ends as soon as the last one is
    // gone.
    std::erase_if(running, [](pid_t pid) { return platform::hasTerminated(pid); });
    if (!running.empty() && pollsLeft > 0) {
        // The timer belongs to the controller, so a wait outlived by it does nothing.
        quitPoll_.disconnect();
        connect(&quitPoll_, &QTimer::timeout, this,
                [this, app, leftovers, running = std::move(running), pollsLeft]() mutable {
                    finishUninstall(app, leftovers, std::move(running), pollsLeft - 1);
                });
        quitPoll_.start(options_.quitPollInterval);
        return;
    }
    // Out of polls with processes still running: nothing is removed and the flag is cleared so the
    // user can try again.
    if (!running.empty()) {
        setFlag(&AppState::isUninstalling_, false, &AppState::isUninstallingChanged);
        notify("Quit " + app.name + " first, then try again.", NoticeKind::error);
        return;
    }

    // The application goes first; what its leftovers did is told with it, also when none of
    // them could move, since by then the application is in the Trash.
    struct Uninstalled {
        // The quarantine batch of the leftovers that moved, when any did.
        std::optional<QuarantineBatch> batch;
        std::vector<Refusal> refused;
        // An error other than a QuarantineError while moving the leftovers; the application is
        // already gone by then.
        std::optional<std::string> leftoverError;
    };
    using Outcome = std::variant<Uninstalled, std::string>;
    // Built on the main thread so the job and the handler share the same store settings.
    const auto store = quarantineStore();
    inBackground(
        indexWriter_,
        [store, app, leftovers, inventory = inventory(), run = options_.runCommand,
         stop = lifetime_.get_token()]() -> Outcome {
            try {
                // If the application itself cannot be removed, the job returns the error string
                // and the leftovers are not touched.
                inventory.uninstall(app, run);
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
            Uninstalled done;
            // No leftovers chosen: an outcome with no batch and no refusals.
            if (leftovers.empty()) {
                return done;
            }
            QuarantineReport report;
            try {
                // The note names the application; the report collects refusals even when the call
                // throws.
                done.batch =
                    store.quarantine(leftovers, {}, {}, "Uninstall " + app.name, stop, &report);
            } catch (const QuarantineError&) {
                // Nothing moved: the refusals say why.
            } catch (const std::exception& error) {
                done.leftoverError = error.what();
            }
            // Refusals are kept in all three cases: moved, refused entirely, or failed with
            // another error.
            done.refused = std::move(report.refused);
            return done;
        },
        [store, app](AppState& self, Outcome outcome) {
            // The flag is cleared before either branch, so every outcome frees the next uninstall.
            self.setFlag(&AppState::isUninstalling_, false, &AppState::isUninstallingChanged);
            if (const auto* error = std::get_if<std::string>(&outcome)) {
                // The list is read again: what the uninstall did before it failed shows.
                self.loadApplications(true);
                self.notify(*error, NoticeKind::error);
                return;
            }
            // The application is gone from here on, whatever happened to the leftovers.
            const auto& [batch, refused, leftoverError] = std::get<Uninstalled>(outcome);
            auto apps = self.installedApps();
            // The app is removed from a copy of the list by path instead of reading the inventory
            // again.
            std::erase_if(apps, [&](const InstalledApp& a) { return a.path == app.path; });
            self.setInstalledApps(std::move(apps));
            // The batch list is read again only when leftovers moved.
            if (batch) {
                self.setBatches(store.batches());
            }
            self.refreshVolume();
            // Bytes are the app's size plus the batch's remaining bytes and the count is the
            // batch's items plus one: a 50 MB app with 3 moved leftovers totalling 10 MB records
            // 60 MB and 4 items.
            self.addHistory(CleanHistoryEntry{
                .id = platform::makeUUID(),
                .date = self.options_.clock(),
                .bytes = app.size + (batch ? batch->remainingBytes() : 0),
                .itemCount = (batch ? static_cast<std::int64_t>(batch->items.size()) : 0) + 1,
                .categories = {"Uninstall"},
                .note = "Uninstalled " + app.name,
                .batchID = batch ? std::optional<std::string>(batch->id) : std::nullopt,
            });
            // What went: the app, or only its launcher when nothing else was its alone.
            const auto gone = app.launcherOnly
                                  ? "The launcher of " + app.name +
                                        " is in the Trash. Its program stays where it is; "
                                  : app.name + " is in the Trash. ";
            // The launcher sentence ends with a semicolon, so each continuation below starts lower
            // case when launcherOnly is set.
            std::string notice = gone;
            // Branch order: a batch, else a leftover error, else no refusals (none found or none
            // chosen), else every chosen leftover was refused.
            if (batch) {
                notice += std::string(app.launcherOnly ? "leftovers" : "Leftovers") +
                          " can be restored for " + std::to_string(self.settings_.retentionDays) +
                          " days.";
            } else if (leftoverError) {
                notice += std::string(app.launcherOnly ? "its" : "Its") +
                          " leftovers could not be moved: " + *leftoverError;
            } else if (refused.empty()) {
                notice += std::string(app.launcherOnly ? "no" : "No") + " leftovers were found.";
            } else {
                notice +=
                    std::string(app.launcherOnly ? "no" : "No") + " leftovers could be moved.";
            }
            // Refusals are added to any of the branches above, including when some leftovers moved
            // and others stayed.
            if (!refused.empty()) {
                notice += " " + Format::itemsStayed(std::ssize(refused));
            }
            // Shown as a success even when leftovers failed, since the application itself was
            // removed.
            self.notify(notice, NoticeKind::success);
        });
}

// --- Scheduled scans -------------------------------------------------------------------------

void AppState::checkSchedule(Date now) {
    // Any of the four scans under way postpones the check; nothing is recorded, so the same slot
    // is tried again.
    if (isScanning_ || isDeepScanning_ || isScanningLarge_ || isScanningDuplicates_) {
        return;  // postponed: the next check tries again
    }
    // Whether a run is due is decided by the schedule from the time given and the current
    // calendar.
    if (!schedule_.isDue(now, Calendar::current())) {
        return;
    }
    // lastRun is set in memory before the save, so a failed save still prevents a second run in
    // this slot.
    schedule_.lastRun = now;
    emit scheduleChanged();
    try {
        ScheduleStore{AppPaths::scheduleFile()}.save(schedule_);
    } catch (const std::exception&) {
        // Ignored: the in-memory lastRun still keeps this slot from running twice.
    }
    // The notice is shown before the scan starts.
    notify("Scheduled scan started.", NoticeKind::success);
    runScan(false);
}

// --- QML entry points ------------------------------------------------------------------------

void AppState::setRetentionDays(int days) {
    // An out-of-range value changes nothing and the notice gives the allowed range.
    if (!retentionDaysRange.contains(days)) {
        notify("Cleaned items can be kept for " + Format::integer(retentionDaysRange.min) + " to " +
                   Format::integer(retentionDaysRange.max) + " days.",
               NoticeKind::error);
        return;
    }
    // The change is saved at once; the failure reason persistSettings returns is not used here.
    updateSettings([&](AppSettings& settings) { settings.retentionDays = days; });
    persistSettings();
}

void AppState::removeIgnorePath(const QString& path) {
    const auto text = app::utf8(path);
    // std::erase removes every equal entry; a path not in the list still leads to a save.
    updateSettings([&](AppSettings& settings) { std::erase(settings.ignoreList, text); });
    persistSettings();
}

namespace {

// The schedule setters below save through this, each after the in-memory schedule is set.
void saveSchedule(const ScanSchedule& schedule) {
    try {
        ScheduleStore{AppPaths::scheduleFile()}.save(schedule);
    } catch (const std::exception&) {
        // Ignored, as the settings screen ignores it: the in-memory schedule stands.
    }
}

}  // namespace

void AppState::setScheduleMode(const QString& mode) {
    // An unknown mode string is ignored without a notice, unlike a bad time or weekday.
    if (const auto value = fromRawValue<ScheduleMode>(app::utf8(mode))) {
        // A copy is edited and set whole, so setSchedule receives the full new schedule.
        auto edited = schedule_;
        edited.mode = *value;
        setSchedule(edited);
        saveSchedule(edited);
    }
}

void AppState::setScheduleTime(int hour, int minute) {
    // Both parts are checked: 24:00 or 12:60 is refused and the schedule stays as it was.
    if (!scheduleHourRange.contains(hour) || !scheduleMinuteRange.contains(minute)) {
        notify("A scheduled time is from 00:00 to 23:59.", NoticeKind::error);
        return;
    }
    auto edited = schedule_;
    edited.hour = hour;
    edited.minute = minute;
    setSchedule(edited);
    saveSchedule(edited);
}

void AppState::setScheduleWeekday(int weekday) {
    if (!scheduleWeekdayRange.contains(weekday)) {
        // Refused values leave the schedule and its file untouched.
        notify("A scheduled weekday is from 1 (Sunday) to 7 (Saturday).", NoticeKind::error);
        return;
    }
    auto edited = schedule_;
    edited.weekday = weekday;
    setSchedule(edited);
    saveSchedule(edited);
}

// Returns true when the value was refused and the user already told, so callers only need to
// return.
bool AppState::refusedMinimumSize(std::int64_t megabytes) {
    if (minimumSizeMBRange.contains(megabytes)) {
        return false;
    }
    notify("A minimum size is from " + Format::integer(minimumSizeMBRange.min) + " to " +
               Format::integer(minimumSizeMBRange.max) + " MB.",
           NoticeKind::error);
    return true;
}

void AppState::chooseLargeRoot(const QString& path) {
    // The settings take largeRoot_ after the setter ran, so what is saved is what the scan field
    // holds.
    setLargeRoot(app::utf8(path));
    updateSettings([&](AppSettings& settings) { settings.largeFileRoot = largeRoot_; });
    persistSettings();
}

void AppState::chooseLargeMinMB(int megabytes) {
    // The int is checked against the int64 range before anything changes.
    if (refusedMinimumSize(megabytes)) {
        return;
    }
    setLargeMinMB(megabytes);
    updateSettings([&](AppSettings& settings) { settings.minLargeFileMB = megabytes; });
    persistSettings();
}

void AppState::chooseDuplicateRoot(const QString& path) {
    setDuplicateRoot(app::utf8(path));
    updateSettings([&](AppSettings& settings) { settings.duplicateRoot = duplicateRoot_; });
    persistSettings();
}

void AppState::chooseDuplicateMinMB(int megabytes) {
    if (refusedMinimumSize(megabytes)) {
        return;
    }
    setDuplicateMinMB(megabytes);
    updateSettings([&](AppSettings& settings) { settings.minDuplicateMB = megabytes; });
    persistSettings();
}

QDateTime AppState::nextScheduledRun() const {
    return app::dateTime(schedule_.nextDue(options_.clock(), Calendar::current()));
}

void AppState::cleanAllJunk() {
    // With no junk result an empty list is passed on, and cleanJunk decides what that means.
    cleanJunk(junkResult_ ? junkResult_->allItems() : std::vector<ScanItem>{});
}

namespace {

// A set, so a path sent twice counts once.
std::set<std::string> pathSet(const QStringList& paths) {
    std::set<std::string> wanted;
    for (const auto& path : paths) {
        wanted.insert(app::utf8(path));
    }
    return wanted;
}

}  // namespace

void AppState::cleanLargeFiles(const QStringList& paths) {
    // Each requested path matches at most one scan item, since it leaves the set once matched;
    // paths not in the result are dropped and the items keep the scan's order.
    auto wanted = pathSet(paths);
    std::vector<ScanItem> items;
    if (largeScan_) {
        for (const auto& item : largeScan_->items) {
            if (wanted.erase(item.path) != 0) {
                items.push_back(item);
            }
        }
    }
    // Called even when no path matched, with an empty list.
    clean(items, "Large files");
}

namespace {

const std::vector<DuplicateGroup>& groupsOf(const std::optional<DuplicateScan>& scan) {
    // A static empty list, so the returned reference stays valid when there is no scan.
    static const std::vector<DuplicateGroup> none;
    return scan ? scan->groups : none;
}

}  // namespace

void AppState::keepDuplicate(const QString& groupID, const QString& path) {
    // The signal is emitted only when the choices report a change.
    if (duplicateChoices_.keep(groupsOf(duplicateScan_), app::utf8(groupID), app::utf8(path))) {
        emit duplicateChoicesChanged();
    }
}

void AppState::tickDuplicate(const QString& path, bool on) {
    if (duplicateChoices_.tick(groupsOf(duplicateScan_), app::utf8(path), on)) {
        emit duplicateChoicesChanged();
    }
}

void AppState::tickAllExtraCopies() {
    // Emits unconditionally, even when nothing was ticked anew.
    duplicateChoices_.tickAllExtraCopies(groupsOf(duplicateScan_));
    emit duplicateChoicesChanged();
}

void AppState::cleanTickedDuplicates() {
    // The ticked items are computed from the current groups at the time of the clean.
    const auto items = duplicateChoices_.tickedItems(groupsOf(duplicateScan_));
    clean(items, "Duplicates");
}

// Computed from the groups on every call, not cached.
int AppState::duplicateTickedCount() const {
    return static_cast<int>(duplicateChoices_.tickedItems(groupsOf(duplicateScan_)).size());
}

qint64 AppState::duplicateTickedBytes() const {
    return duplicateChoices_.tickedBytes(groupsOf(duplicateScan_));
}

void AppState::cleanDuplicates(const QStringList& paths) {
    auto wanted = pathSet(paths);
    std::vector<ScanItem> items;
    if (duplicateScan_) {
        // A path found in one group leaves the set, so a later group cannot match it again.
        for (const auto& group : duplicateScan_->groups) {
            std::vector<ScanItem> chosen;
            for (const auto& item : group.files) {
                if (wanted.erase(item.path) != 0) {
                    chosen.push_back(item);
                }
            }
            // One copy always stays, whichever front end asks: asked for every copy, the
            // group keeps the copy chosen to stay (its first unless the user chose another).
            if (!chosen.empty() && chosen.size() == group.files.size()) {
                // With copies a, b and c all asked for and b chosen as keeper, a and c are
                // cleaned; asked only for a and b, both go, since c stays.
                const auto kept = duplicateChoices_.keeperOf(group);
                std::erase_if(chosen, [&](const ScanItem& item) { return item.path == kept; });
            }
            // Items keep the groups' order, and a group with nothing chosen adds nothing.
            items.insert(items.end(), chosen.begin(), chosen.end());
        }
    }
    clean(items, "Duplicates");
}

namespace {

// A copy of the record whose identifier is `id`: the caller's next step may replace the list
// it came from.
template <class Record>
std::optional<Record> byID(const std::vector<Record>& records, const QString& id) {
    // Converted once, not for every record.
    const auto wanted = app::utf8(id);
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& record) {
        // Records with an id() method are compared by its result, others by their id field.
        if constexpr (requires { record.id(); }) {
            return record.id() == wanted;
        } else {
            return record.id == wanted;
        }
    });
    // A copy, so the record survives the list being replaced by the caller's next step.
    return found == records.end() ? std::nullopt : std::optional<Record>(*found);
}

}  // namespace

void AppState::restoreBatch(const QString& batchID) {
    // An unknown batch ID is ignored without a notice.
    if (const auto batch = byID(batches(), batchID)) {
        restore(*batch);
    }
}

void AppState::deleteBatch(const QString& batchID) {
    if (const auto batch = byID(batches(), batchID)) {
        deletePermanently(*batch);
    }
}

bool AppState::isAppRunning(const QString& path) const {
    // The path is matched against each application's identifier; an unknown path counts as not
    // running.
    const auto app = byID(installedApps(), path);
    return app && !AppInventory::processesOf(*app).empty();
}

void AppState::toggleStartupItem(const QString& path) {
    if (const auto item = byID(startupItems(), path)) {
        toggleStartup(*item);
    }
}

void AppState::findLeftovers(const QString& appPath) {
    if (const auto app = byID(installedApps(), appPath)) {
        // The callback keys the stored items by the record's path but answers QML with the appPath
        // string it was given.
        leftovers(*app, [this, appPath, path = app->path](const std::vector<ScanItem>& items) {
            // Kept for uninstallApp, which compares the chosen leftovers with what this sheet
            // showed.
            shownLeftovers_[path] = items;
            emit leftoversFound(appPath, app::itemList(items));
        });
    } else {
        // Gone from the list meanwhile: the screen still gets its answer instead of waiting.
        emit leftoversFound(appPath, QVariantList{});
    }
}

void AppState::uninstallApp(const QString& appPath, const QStringList& leftoverPaths) {
    const auto app = byID(installedApps(), appPath);
    // An application no longer listed is ignored.
    if (!app) {
        return;
    }
    // The leftovers are searched again so that only real support files are moved; the
    // user's choice picks among them, as the sheet showed them, so that the move refuses one
    // that changed since.
    std::set<std::string> chosen;
    for (const auto& path : leftoverPaths) {
        chosen.insert(app::utf8(path));
    }
    // When the leftovers were never shown, shownItems stays empty and the freshly found items are
    // used as they are.
    const auto shown = shownLeftovers_.find(app->path);
    std::vector<ScanItem> shownItems;
    if (shown != shownLeftovers_.end()) {
        shownItems = shown->second;
    }
    // A fresh search on workers_; only its results can be moved, filtered by the user's choice.
    leftovers(*app, [this, app = *app, chosen, shownItems](std::vector<ScanItem> found) {
        // A chosen path the new search no longer finds is dropped and never moved.
        std::erase_if(found, [&](const ScanItem& item) { return !chosen.contains(item.path); });
        for (auto& item : found) {
            const auto was = std::find_if(shownItems.begin(), shownItems.end(),
                                          [&](const ScanItem& s) { return s.path == item.path; });
            if (was != shownItems.end()) {
                // The found item is replaced with its shown version, so the move compares against
                // what the user saw and refuses one that changed.
                item = *was;
            }
        }
        // Called from the search's completion handler, so the quit requests and the move start
        // only after the search ended.
        uninstall(app, found);
    });
}

}  // namespace kelvane
