#pragma once

// The one owner of everything the screens show, and where to look for it:
//   features/Junk        App.junk          rules, quick and deep scan, the junk result
//   features/LargeFiles  App.largeFiles    the large file scan, its result and ticks
//   features/Duplicates  App.duplicates    the duplicate scan, its groups, keepers and ticks
//   features/DiskMap     App.diskMap       one folder level at a time
//   features/Startup     App.startup       login items and their switches
//   features/Applications App.applications applications, leftovers, uninstall
//   features/Quarantine  App.quarantine    batches, history, restore, delete, purge
//   features/Preferences App.preferences   settings, schedule, opening at login, ranges
// Lists reach QML as the models of ListModels.h, whose roles are the fields of each record's
// description (support/Fields.h), the same ones kelvane-cli prints with --json. Every
// operation ends in `finished` with its outcome (Operations.h), decided in the feature's own
// file; this object shows it as the notice.
//
// Qt Core only, so it runs in tests and tools without a display. Everything here is called
// and changed on the main thread; background work gets copies of what it needs.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppSection.h"
#include "BackgroundWork.h"
#include "ListModels.h"
#include "Operations.h"
#include "RecordValues.h"
#include "features/Applications.h"
#include "features/DiskMap.h"
#include "features/Duplicates.h"
#include "features/FolderScan.h"
#include "features/Junk.h"
#include "features/LargeFiles.h"
#include "features/Preferences.h"
#include "features/Quarantine.h"
#include "features/Startup.h"
#include "model/CleanRule.h"
#include "model/ScanRecords.h"
#include "quarantine/HistoryStore.h"
#include "quarantine/QuarantineStore.h"
#include "scan/DuplicateChoices.h"
#include "scan/DuplicateScan.h"
#include "scan/LargeFileScan.h"
#include "settings/ScanSchedule.h"
#include "settings/SettingsStore.h"
#include "support/RawEnum.h"
#include "system/AppInventory.h"
#include "system/StartupItems.h"

namespace kelvane {

// What the controller takes from its surroundings; the defaults are the real ones. Tests
// shorten the intervals and fix the clock instead of waiting for real timers.
struct ControllerOptions {
    std::function<Date()> clock = [] { return now(); };
    // The kernel's boot clock, by which the quarantine measures time that really went by.
    std::function<platform::BootClock()> bootClock = platform::readBootClock;
    std::chrono::milliseconds toastLife{4000};
    std::chrono::milliseconds volumeInterval{30000};
    std::chrono::milliseconds scheduleInterval{30000};
    std::chrono::milliseconds firstScheduleCheck{8000};
    std::chrono::milliseconds quitPollInterval{200};
    int quitPolls = 25;
    // The shipped catalogue when absent.
    std::optional<std::vector<CleanRule>> rules;
    // Where applications are looked for; the inventory's own places when absent.
    std::optional<std::vector<std::string>> applicationRoots;
    // Runs the desktop's own tools (flatpak, snap, systemctl); tests stand in for them.
    platform::CommandRunner runCommand = platform::runCommand;
    // Folders every scan and clean of this controller also skips, never saved (a command
    // line's --ignore).
    std::vector<std::string> extraIgnoreList;
    // False keeps the settings file as it is: a controller over a catalogue other than the
    // shipped one would otherwise save away the user's rule choices.
    bool saveSettings = true;
    // The large file and duplicate scans' budgets; the deep scan keeps its own.
    int largeOlderThanDays = 0;
    std::int64_t largeFileLimit = 400'000;
    int largeResultLimit = 2'000;
    std::int64_t duplicateFileLimit = 120'000;
    // Called on the background thread at every progress report of a scan, before the report
    // is queued, with the scan's kind ("quick", "deep-junk", "deep-large", "deep-duplicates",
    // "large", "duplicates"); lets a test hold a scan at a known point.
    std::function<void(std::string_view kind)> progressProbe;
};

// The one owner of everything the screens show. Each feature is one object with its own
// state, busy flag, progress, result and list model (see features/); this object holds what
// they share: the rules and settings, the section shown, the notice, the clean every screen
// starts, the volume figures, the timers and the threads. Every operation ends in `finished`
// with its outcome, which the notice shows.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvane::JunkFeature* junk READ junkFeature CONSTANT)
    Q_PROPERTY(kelvane::LargeFilesFeature* largeFiles READ largeFilesFeature CONSTANT)
    Q_PROPERTY(kelvane::DuplicatesFeature* duplicates READ duplicatesFeature CONSTANT)
    Q_PROPERTY(kelvane::DiskMapFeature* diskMap READ diskMapFeature CONSTANT)
    Q_PROPERTY(kelvane::StartupFeature* startup READ startupFeature CONSTANT)
    Q_PROPERTY(kelvane::ApplicationsFeature* applications READ applicationsFeature CONSTANT)
    Q_PROPERTY(kelvane::QuarantineFeature* quarantine READ quarantineFeature CONSTANT)
    Q_PROPERTY(kelvane::PreferencesFeature* preferences READ preferencesFeature CONSTANT)
    Q_PROPERTY(QString section READ sectionText WRITE setSectionText NOTIFY sectionChanged)
    Q_PROPERTY(QString toast READ toastText NOTIFY toastChanged)
    // "success", "nothingToDo", "stopped" or "error": how the notice is drawn.
    Q_PROPERTY(QString toastKind READ toastKindText NOTIFY toastChanged)
    // A clean started from any screen, and how many items it moves.
    Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY isCleaningChanged)
    Q_PROPERTY(int cleaningCount READ cleaningCount NOTIFY isCleaningChanged)
    // How far the clean, restore or uninstall under way is: items done of all, and their
    // bytes (all 0 when none runs). Stop ends it between two items.
    Q_PROPERTY(qint64 workDone READ workDone NOTIFY workProgressChanged)
    Q_PROPERTY(qint64 workTotal READ workTotal NOTIFY workProgressChanged)
    Q_PROPERTY(qint64 workBytes READ workBytes NOTIFY workProgressChanged)
    // The same as a sentence for the notice that shows it; empty when none runs.
    Q_PROPERTY(QString workText READ workText NOTIFY workProgressChanged)
    Q_PROPERTY(qint64 freeSpace READ freeSpace NOTIFY volumeChanged)
    Q_PROPERTY(qint64 volumeTotal READ volumeTotal NOTIFY volumeChanged)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY volumeChanged)

  public:
    // The process's controller, made on first use on the main thread.
    static AppState& shared();
    // The options `shared()` makes the controller with; only before its first use.
    static void setSharedOptions(ControllerOptions options);

    explicit AppState(ControllerOptions options = {}, QObject* parent = nullptr);
    // Stops every running task and waits for it; results still on their way are dropped.
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // --- The features ---------------------------------------------------------------------
    JunkFeature& junk() { return junk_; }
    LargeFilesFeature& largeFiles() { return largeFiles_; }
    DuplicatesFeature& duplicates() { return duplicates_; }
    DiskMapFeature& diskMap() { return diskMap_; }
    StartupFeature& startup() { return startup_; }
    ApplicationsFeature& applications() { return applications_; }
    QuarantineFeature& quarantine() { return quarantine_; }
    PreferencesFeature& preferences() { return preferences_; }
    const JunkFeature& junk() const { return junk_; }
    const LargeFilesFeature& largeFiles() const { return largeFiles_; }
    const DuplicatesFeature& duplicates() const { return duplicates_; }
    const StartupFeature& startup() const { return startup_; }
    const ApplicationsFeature& applications() const { return applications_; }
    const QuarantineFeature& quarantine() const { return quarantine_; }
    const PreferencesFeature& preferences() const { return preferences_; }

    // --- Shared state -----------------------------------------------------------------------
    const std::vector<CleanRule>& rules() const { return rules_; }
    const AppSettings& settings() const { return settings_; }
    // Changes this controller's copy of the settings; persistSettings() saves it.
    void updateSettings(const std::function<void(AppSettings&)>& change);
    // Writes the settings: what this controller changed since it last read or wrote them is
    // merged into what is stored now, under the store's lock, and the result becomes the
    // controller's copy. The reason when the save failed, nothing when it worked.
    std::optional<std::string> persistSettings();
    std::vector<CleanRule> activeRules() const;
    AppSection section() const { return section_; }
    void setSection(AppSection section);

    std::optional<std::string> toast() const {
        return notice_ ? std::optional<std::string>(notice_->text) : std::nullopt;
    }
    const std::optional<Notice>& notice() const { return notice_; }
    // Shows a notice for its life, without ending an operation.
    void notify(std::string text, NoticeKind kind);
    // Ends `operation`: shows the outcome and tells those waiting for it.
    void conclude(Operation operation, std::string text, NoticeKind kind);
    // Ends `operation` without a notice, for operations the user did not ask to hear about.
    void concludeQuietly(Operation operation, const Notice& outcome);
    void clearNotice();

    // Moves `items` to a new quarantine batch off the main thread; every screen's clean ends
    // here, with Operation::clean. Cleaned items leave every result that shows them.
    void clean(const std::vector<ScanItem>& items, const std::string& note);
    bool isCleaning() const { return isCleaning_; }
    int cleaningCount() const { return cleaningCount_; }
    // What the latest clean moved, for callers that need more than its notice (the command
    // line); what it left where it was, and why; why its history entry could not be written.
    const std::optional<QuarantineBatch>& lastCleanBatch() const { return lastCleanBatch_; }
    const std::vector<Refusal>& lastCleanRefusals() const { return lastCleanRefusals_; }
    const std::optional<std::string>& historyFailure() const { return historyFailure_; }

    qint64 freeSpace() const { return freeSpace_; }
    qint64 volumeTotal() const { return volumeTotal_; }
    double usedFraction() const;
    void refreshVolume();

    // The schedule timer's check, with the time of the check.
    void checkSchedule(Date now);
    // Any scan of any feature under way.
    bool anyScanRunning() const;

    // --- For QML ------------------------------------------------------------------------------
    JunkFeature* junkFeature() { return &junk_; }
    LargeFilesFeature* largeFilesFeature() { return &largeFiles_; }
    DuplicatesFeature* duplicatesFeature() { return &duplicates_; }
    DiskMapFeature* diskMapFeature() { return &diskMap_; }
    StartupFeature* startupFeature() { return &startup_; }
    ApplicationsFeature* applicationsFeature() { return &applications_; }
    QuarantineFeature* quarantineFeature() { return &quarantine_; }
    PreferencesFeature* preferencesFeature() { return &preferences_; }
    QString sectionText() const;
    void setSectionText(const QString& raw);
    QString toastText() const { return notice_ ? app::text(notice_->text) : QString(); }
    QString toastKindText() const {
        return notice_ ? app::text(std::string(rawValue(notice_->kind))) : QString();
    }
    // Stops every scan under way, of whichever feature.
    Q_INVOKABLE void stopScans();
    // Stops the cleans, restores and uninstalls under way or waiting, between two items: what
    // moved stays listed in its batch.
    Q_INVOKABLE void stopWork();
    qint64 workDone() const { return workProgress_.done; }
    qint64 workTotal() const { return workProgress_.total; }
    qint64 workBytes() const { return workProgress_.bytes; }
    QString workText() const;
    // The sidebar and Go-menu title of a section, by raw value.
    Q_INVOKABLE QString sectionTitle(const QString& raw) const;

  signals:
    void sectionChanged();
    void toastChanged();
    void isCleaningChanged();
    void workProgressChanged();
    void volumeChanged();
    // An operation ended; the outcome is also the notice shown.
    void finished(kelvane::Operation operation, const kelvane::Notice& outcome);

  private:
    friend class Feature;
    friend class JunkFeature;
    friend class LargeFilesFeature;
    friend class DuplicatesFeature;
    friend class FolderScanFeature;
    friend class DiskMapFeature;
    friend class StartupFeature;
    friend class ApplicationsFeature;
    friend class QuarantineFeature;
    friend class PreferencesFeature;

    // Runs `work` on a pool thread with a copy of everything it needs, then `done` with its
    // result on the main thread, unless the controller is gone by then. An exception that
    // escapes `work` ends `operation` with its sentence.
    template <class Work, class Done>
    void inBackground(app::WorkerPool& pool, Operation operation, Work work, Done done);
    // Queues `update` for the main thread from a background thread.
    void onMain(std::function<void()> update);
    // A new task in `slot`, replacing the one there: its identity and its stop token.
    std::pair<std::uint64_t, std::stop_token> startTask(std::optional<app::TaskHandle>& slot);

    void removeCleanedItems(const std::set<std::string>& paths);
    std::vector<std::string> categories(const std::vector<ScanItem>& items) const;
    void startVolumeTimer();
    void startScheduleTimer();
    QuarantineStore quarantineStore() const;
    // The settings' ignore list with this controller's extra folders.
    std::vector<std::string> ignoreList() const;
    AppInventory inventory() const;
    void addHistory(const CleanHistoryEntry& entry);
    void setCleaning(bool cleaning, int count);
    // A clean, restore or uninstall about to be queued: its stop token (stopped by stopWork and
    // when the controller goes) and the handler that shows its progress, from any thread.
    struct RunningWork {
        std::uint64_t id = 0;
        std::stop_token stop;
        QuarantineProgressHandler progress;
    };
    RunningWork beginWork(Operation operation);
    // On the main thread, once the work ended.
    void endWork(std::uint64_t id);

    ControllerOptions options_;

    std::vector<CleanRule> rules_;
    AppSettings settings_;
    AppSettings settingsBase_;  // the settings as last read or written, for merging
    AppSection section_ = AppSection::overview;
    std::optional<Notice> notice_;
    // Set while an operation settles after an exception, whose sentence is its outcome.
    bool settlingFailure_ = false;
    bool isCleaning_ = false;
    int cleaningCount_ = 0;
    qint64 freeSpace_ = 0;
    qint64 volumeTotal_ = 0;
    std::optional<QuarantineBatch> lastCleanBatch_;
    std::vector<Refusal> lastCleanRefusals_;
    std::optional<std::string> historyFailure_;

    std::uint64_t lastTaskID_ = 0;
    QTimer toastTimer_;
    QTimer refreshTimer_;
    QTimer scheduleTimer_;
    QTimer firstScheduleCheck_;
    // Stops uninstall work and inventories when the controller goes.
    std::stop_source lifetime_;
    struct Queued {
        Operation operation;
        std::stop_source stop;
    };
    std::map<std::uint64_t, Queued> works_;
    std::uint64_t lastWorkID_ = 0;
    // The latest progress shown, and of which work.
    QuarantineProgress workProgress_;
    std::uint64_t workShown_ = 0;

    // The features outlive the queue and the pools declared after them, so work that captures
    // a feature always finds it.
    JunkFeature junk_{*this};
    LargeFilesFeature largeFiles_{*this};
    DuplicatesFeature duplicates_{*this};
    DiskMapFeature diskMap_{*this};
    StartupFeature startup_{*this};
    ApplicationsFeature applications_{*this};
    QuarantineFeature quarantine_{*this};
    PreferencesFeature preferences_{*this};

    // Declared last so they go first: the pools wait for their running jobs, whose results
    // still have a queue to land in (and are dropped with it).
    app::MainThreadQueue mainQueue_;
    // Scans, inventories, leftover searches, disk maps.
    app::WorkerPool workers_{16};
    // Everything that rewrites the quarantine index (cleans, restores, the uninstall's move),
    // one job at a time in the order started.
    app::WorkerPool indexWriter_{1};
};

}  // namespace kelvane

Q_DECLARE_METATYPE(kelvane::app::ProgressValue)
Q_DECLARE_METATYPE(kelvane::app::SettingsValue)
Q_DECLARE_METATYPE(kelvane::app::ScheduleValue)
Q_DECLARE_METATYPE(kelvane::app::JunkSummaryValue)
Q_DECLARE_METATYPE(kelvane::app::LargeScanValue)
Q_DECLARE_METATYPE(kelvane::app::DuplicateScanValue)
