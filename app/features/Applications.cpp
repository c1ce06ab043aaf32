/*
 * Lists installed applications, filters them by a search, finds each application's leftovers and
 * uninstalls them. Loading and leftover searches run in the background and hand their results back
 * through callbacks. Uninstalling asks running processes to quit and then polls with a single-shot
 * timer until they end or the polls run out. After that, a background job moves the application
 * and quarantines its leftovers, and the completion updates the list, the history and the notice.
 * isLoading_ and isUninstalling_ block a second call while one is in progress, and shownLeftovers_
 * carries what the sheet showed over to uninstallApp.
 */
#include "Applications.h"

#include <algorithm>
#include <set>
#include <variant>

#include "AppState.h"
#include "AppStateWork.h"
#include "RecordLookup.h"
#include "model/Format.h"
#include "platform/RunningProcesses.h"
#include "platform/Uuid.h"

namespace kelvane {

ApplicationsFeature::ApplicationsFeature(AppState& app)
    : Feature(app), appModel_(this), matching_(this) {
    // Single shot because each poll in finishUninstall starts it again for the next check.
    quitPoll_.setSingleShot(true);
    matching_.setSourceModel(&appModel_);
    // Inserted or removed rows, resets and layout changes all re-announce matchingChanged, so
    // matchingCount stays current with the filtered proxy.
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(&matching_, signal, this, &ApplicationsFeature::matchingChanged);
    }
    connect(&matching_, &QAbstractItemModel::modelReset, this,
            &ApplicationsFeature::matchingChanged);
    connect(&matching_, &QAbstractItemModel::layoutChanged, this,
            &ApplicationsFeature::matchingChanged);
}

void ApplicationsFeature::setApps(std::vector<InstalledApp> list) {
    appModel_.assign(std::move(list));
    emit appsChanged();
}

void ApplicationsFeature::setSearch(const QString& text) {
    if (search_ != text) {
        search_ = text;
        matching_.setSearch(text);
        emit searchChanged();
        // Emitted here as well, so matchingCount is read again even if the proxy raises none of
        // the connected signals.
        emit matchingChanged();
    }
}

QVariantMap ApplicationsFeature::app(const QString& path) const {
    const auto found = app::byID(apps(), path);
    return found ? app::fieldsMap(*found) : QVariantMap{};
}

void ApplicationsFeature::load(bool force) {
    // An empty list is read again even without force, and a second load while one is running is
    // ignored.
    if (isLoading_ || (!force && !apps().empty())) {
        return;
    }
    publish(isLoading_, true, &ApplicationsFeature::isLoadingChanged);
    app_.inBackground(
        app_.workers_, Operation::loadApplications,
        [inventory = app_.inventory(), stop = app_.lifetime_.get_token()] {
            return inventory.applications(stop);
        },
        [this](AppState& self, std::vector<InstalledApp> list) {
            // The count is taken before the list is moved away.
            const auto count = std::ssize(list);
            setApps(std::move(list));
            publish(isLoading_, false, &ApplicationsFeature::isLoadingChanged);
            // Listing is quiet: its outcome is for those who wait for it, not a notice.
            self.concludeQuietly(
                Operation::loadApplications,
                Notice{Format::counted(count, "application", "applications"),
                       count != 0 ? NoticeKind::success : NoticeKind::nothingToDo});
        });
}

bool ApplicationsFeature::isRunning(const QString& path) const {
    const auto app = app::byID(apps(), path);
    return app && !AppInventory::processesOf(*app).empty();
}

void ApplicationsFeature::leftovers(const InstalledApp& app,
                                    std::function<void(std::vector<ScanItem>)> done) {
    app_.inBackground(
        app_.workers_, Operation::uninstall,
        [inventory = app_.inventory(), app, others = apps()] {
            return inventory.leftovers(app, others);
        },
        [done = std::move(done)](AppState&, std::vector<ScanItem> items) {
            done(std::move(items));
        });
}

void ApplicationsFeature::findLeftovers(const QString& appPath) {
    if (const auto app = app::byID(apps(), appPath)) {
        // Results are stored under the found app's path, replacing any earlier result for it,
        // while appPath is echoed back so the screen can match the answer.
        leftovers(*app, [this, appPath, path = app->path](const std::vector<ScanItem>& items) {
            shownLeftovers_[path] = items;
            emit leftoversFound(appPath, app::fieldsMaps(items));
        });
    } else {
        // Gone from the list meanwhile: the screen still gets its answer instead of waiting.
        emit leftoversFound(appPath, QVariantList{});
    }
}

void ApplicationsFeature::uninstallApp(const QString& appPath, const QStringList& leftoverPaths) {
    const auto app = app::byID(apps(), appPath);
    if (!app) {
        return;
    }
    // The leftovers are searched again so that only real support files are moved; the
    // user's choice picks among them, as the sheet showed them, so that the move refuses one
    // that changed since.
    std::set<std::string> chosen;
    for (const auto& path : leftoverPaths) {
        // Converted back to bytes with utf8, so a chosen non-UTF-8 name compares equal to
        // item.path.
        chosen.insert(app::utf8(path));
    }
    const auto shown = shownLeftovers_.find(app->path);
    std::vector<ScanItem> shownItems;
    // If no sheet was shown for this app, shownItems stays empty and the freshly found items are
    // used as they are.
    if (shown != shownLeftovers_.end()) {
        shownItems = shown->second;
    }
    leftovers(*app, [this, app = *app, chosen, shownItems](std::vector<ScanItem> found) {
        // For example, with chosen {A, B} and found {A, C}: C is dropped, A is swapped for its
        // shown version below, and B, no longer found, is never moved.
        std::erase_if(found, [&](const ScanItem& item) { return !chosen.contains(item.path); });
        for (auto& item : found) {
            const auto was = std::find_if(shownItems.begin(), shownItems.end(),
                                          [&](const ScanItem& s) { return s.path == item.path; });
            if (was != shownItems.end()) {
                item = *was;
            }
        }
        uninstall(app, found);
    });
}

void ApplicationsFeature::uninstall(const InstalledApp& app,
                                    const std::vector<ScanItem>& leftovers) {
    // A second uninstall while one is in progress is ignored without a notice.
    if (isUninstalling_) {
        return;
    }
    publish(isUninstalling_, true, &ApplicationsFeature::isUninstallingChanged);
    auto running = AppInventory::processesOf(app);
    for (const auto pid : running) {
        // Only asks the processes to quit; the waiting happens in finishUninstall.
        platform::requestQuit(pid);
    }
    // The first check runs at once. With quitPolls at 3 the calls go 3, 2, 1, 0, so at most three
    // timer waits happen before giving up.
    finishUninstall(app, leftovers, std::move(running), app_.options_.quitPolls);
}

void ApplicationsFeature::finishUninstall(const InstalledApp& app,
                                          const std::vector<ScanItem>& leftovers,
                                          std::vector<pid_t> running, int pollsLeft) {
    std::erase_if(running, [](pid_t pid) { return platform::hasTerminated(pid); });
    if (!running.empty() && pollsLeft > 0) {
        // The timer belongs to the feature, so a wait outlived by it does nothing.
        quitPoll_.disconnect();
        connect(&quitPoll_, &QTimer::timeout, this,
                [this, app, leftovers, running = std::move(running), pollsLeft]() mutable {
                    finishUninstall(app, leftovers, std::move(running), pollsLeft - 1);
                });
        quitPoll_.start(app_.options_.quitPollInterval);
        return;
    }
    // Once the polls are spent and processes remain, the flag is cleared and nothing is moved.
    if (!running.empty()) {
        publish(isUninstalling_, false, &ApplicationsFeature::isUninstallingChanged);
        app_.conclude(Operation::uninstall, "Quit " + app.name + " first, then try again.",
                      NoticeKind::error);
        return;
    }

    // The application goes first; what its leftovers did is told with it, also when none of
    // them could move, since by then the application is in the Trash.
    struct Uninstalled {
        // Set only when the quarantine returned a batch.
        std::optional<QuarantineBatch> batch;
        std::vector<Refusal> refused;
        // Set when the quarantine threw something other than a QuarantineError.
        std::optional<std::string> leftoverError;
    };
    using Outcome = std::variant<Uninstalled, std::string>;
    const auto store = app_.quarantineStore();
    auto work = app_.beginWork(Operation::uninstall);
    // This work runs on indexWriter_, not workers_, and its work ID is ended first thing in the
    // completion.
    app_.inBackground(
        app_.indexWriter_, Operation::uninstall,
        [store, app, leftovers, inventory = app_.inventory(), run = app_.options_.runCommand,
         stop = work.stop, progress = work.progress]() -> Outcome {
            try {
                inventory.uninstall(app, run);
            } catch (const std::exception& error) {
                // The application failed, so its leftovers are left untouched.
                return std::string(error.what());
            }
            Uninstalled done;
            if (leftovers.empty()) {
                return done;
            }
            QuarantineReport report;
            try {
                done.batch = store.quarantine(leftovers, {}, {}, "Uninstall " + app.name, stop,
                                              &report, progress);
            } catch (const QuarantineError&) {
                // Nothing moved: the refusals say why.
            } catch (const std::exception& error) {
                done.leftoverError = error.what();
            }
            // Refusals are kept even after a throw, since the report was filled in before it.
            done.refused = std::move(report.refused);
            return done;
        },
        [this, store, app, workID = work.id](AppState& self, Outcome outcome) {
            self.endWork(workID);
            publish(isUninstalling_, false, &ApplicationsFeature::isUninstallingChanged);
            if (const auto* error = std::get_if<std::string>(&outcome)) {
                // The list is read again: what the uninstall did before it failed shows.
                load(true);
                self.conclude(Operation::uninstall, *error, NoticeKind::error);
                return;
            }
            const auto& [batch, refused, leftoverError] = std::get<Uninstalled>(outcome);
            // The app is removed from the local list instead of reloading it.
            auto list = apps();
            std::erase_if(list, [&](const InstalledApp& a) { return a.path == app.path; });
            setApps(std::move(list));
            if (batch) {
                self.quarantine().readBatches(store);
            }
            self.refreshVolume();
            // With an app of 100 MB and a batch of 3 items holding 20 MB, the entry records 120 MB
            // and 4 items, the app counting as one.
            self.addHistory(CleanHistoryEntry{
                .id = platform::makeUUID(),
                .date = self.options_.clock(),
                .bytes = app.size + (batch ? batch->remainingBytes : 0),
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
            std::string notice = gone;
            if (batch) {
                // The lowercase forms continue the launcher sentence, which ends in "; ".
                notice += std::string(app.launcherOnly ? "leftovers" : "Leftovers") +
                          " can be restored for " + std::to_string(self.settings_.retentionDays) +
                          " days.";
            } else if (leftoverError) {
                notice += std::string(app.launcherOnly ? "its" : "Its") +
                          " leftovers could not be moved: " + *leftoverError;
            } else if (refused.empty()) {
                // No batch, no error and no refusals, which includes having had no leftovers to
                // move.
                notice += std::string(app.launcherOnly ? "no" : "No") + " leftovers were found.";
            } else {
                notice +=
                    std::string(app.launcherOnly ? "no" : "No") + " leftovers could be moved.";
            }
            if (!refused.empty()) {
                // Added alongside whichever sentence came before, whenever anything was refused.
                notice += " " + Format::itemsStayed(std::ssize(refused));
            }
            self.conclude(Operation::uninstall, notice, NoticeKind::success);
        });
}

}  // namespace kelvane
