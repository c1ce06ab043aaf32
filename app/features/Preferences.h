#pragma once

// The preferences feature: the settings the settings screen edits (retention, ignore list,
// opening at login) and the scan schedule. Every edit is checked against its range here, so
// every front end refuses the same values with the same words.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

#include "Feature.h"
#include "RecordValues.h"
#include "settings/ScanSchedule.h"

namespace kelvane {

class PreferencesFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(kelvane::app::SettingsValue settings READ settingsValue NOTIFY settingsChanged)
    Q_PROPERTY(kelvane::app::ScheduleValue schedule READ scheduleValue NOTIFY scheduleChanged)
    // Whether Kelvane's own autostart entry starts it in the tray at login.
    Q_PROPERTY(bool opensAtLogin READ opensAtLogin WRITE setOpensAtLogin NOTIFY opensAtLoginChanged)

  public:
    explicit PreferencesFeature(AppState& app) : Feature(app) {}

    const ScanSchedule& schedule() const { return schedule_; }
    // Shows `schedule`; the caller saves the file itself.
    void setSchedule(const ScanSchedule& schedule);
    // `path` as the folder chooser gave it.
    void addIgnore(const std::string& path);
    // Says the range and returns true when `megabytes` is not a minimum size.
    bool refusedMinimumSize(std::int64_t megabytes);

    Q_INVOKABLE void setRetentionDays(int days);
    Q_INVOKABLE void addIgnorePath(const QString& path);
    Q_INVOKABLE void removeIgnorePath(const QString& path);
    Q_INVOKABLE void setScheduleMode(const QString& mode);
    Q_INVOKABLE void setScheduleTime(int hour, int minute);
    Q_INVOKABLE void setScheduleWeekday(int weekday);
    // The schedule's next slot after now, invalid when there is none.
    Q_INVOKABLE QDateTime nextScheduledRun() const;

    app::SettingsValue settingsValue() const;
    app::ScheduleValue scheduleValue() const { return {schedule_}; }
    bool opensAtLogin() const;
    void setOpensAtLogin(bool enabled);

  signals:
    void settingsChanged();
    void scheduleChanged();
    void opensAtLoginChanged();

  private:
    friend class AppState;
    // Shows and saves an edited schedule.
    void editSchedule(ScanSchedule edited);

    ScanSchedule schedule_;
};

}  // namespace kelvane
