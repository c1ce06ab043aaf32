/*
 * Applies the settings screen's edits to the app settings and to the scan schedule, checking each
 * value against its range first and reporting a refused value as an error notice instead of
 * storing it. Settings edits go through app_.updateSettings and then persistSettings. Schedule
 * edits copy schedule_, change one field and pass through editSchedule, which may move lastRun
 * forward, shows the schedule and then saves it to the schedule file. Opening at login is read
 * from and written to the autostart entry itself rather than the settings.
 */
#include "Preferences.h"

#include <algorithm>

#include "AppState.h"
#include "files/AppPaths.h"
#include "model/Format.h"
#include "platform/Environment.h"
#include "platform/PathText.h"
#include "support/Calendar.h"
#include "system/OwnAutostart.h"

namespace kelvane {

app::SettingsValue PreferencesFeature::settingsValue() const {
    // Built from the app's current settings on each read.
    return {app_.settings()};
}

void PreferencesFeature::setSchedule(const ScanSchedule& schedule) {
    schedule_ = schedule;
    // Only shows the schedule; editSchedule is the path that also saves it.
    emit scheduleChanged();
}

void PreferencesFeature::editSchedule(ScanSchedule edited) {
    // A schedule chosen now starts from now: the slots before this moment were never asked
    // for, so the first scan is the next slot ahead, the one the screen names.
    if (edited.mode != ScheduleMode::manual &&
        (edited.mode != schedule_.mode || edited.hour != schedule_.hour ||
         edited.minute != schedule_.minute || edited.weekday != schedule_.weekday)) {
        // lastRun is only ever raised to now, never lowered: a stored lastRun later than the clock
        // is kept, and with none, distantPast() loses to now. A switch to manual, or an edit that
        // leaves mode, time and weekday alone, skips this step.
        edited.lastRun = std::max(edited.lastRun.value_or(distantPast()), app_.options_.clock());
    }
    // Shown before the save, so a failed save still leaves the edit on screen.
    setSchedule(edited);
    try {
        ScheduleStore{AppPaths::scheduleFile()}.save(edited);
    } catch (const std::exception&) {
        // Ignored, as the settings screen ignores it: the in-memory schedule stands.
    }
}

void PreferencesFeature::addIgnore(const std::string& path) {
    // The standardized form is both compared and stored, so two spellings that standardize alike
    // count as one entry; a duplicate returns with no notice at all.
    const std::string standardized = path::standardize(path);
    const auto& list = app_.settings().ignoreList;
    if (std::find(list.begin(), list.end(), standardized) != list.end()) {
        return;
    }
    app_.updateSettings(
        [&](AppSettings& settings) { settings.ignoreList.push_back(standardized); });
    app_.persistSettings();
    // The notice names the last component of the path as given, not of the standardized one.
    app_.conclude(Operation::settings,
                  "Added " + std::string(path::lastComponent(path)) + " to the ignore list.",
                  NoticeKind::success);
}

void PreferencesFeature::addIgnorePath(const QString& path) {
    addIgnore(app::utf8(path));
}

void PreferencesFeature::removeIgnorePath(const QString& path) {
    const auto text = app::utf8(path);
    // std::erase removes every entry equal to the text, which is not standardized here, so it must
    // match the stored entry exactly; settings are persisted even when nothing matched.
    app_.updateSettings([&](AppSettings& settings) { std::erase(settings.ignoreList, text); });
    app_.persistSettings();
}

void PreferencesFeature::setRetentionDays(int days) {
    // A refused value leaves the settings untouched; the message takes its bounds from the same
    // range, so the check and the words agree.
    if (!retentionDaysRange.contains(days)) {
        app_.conclude(Operation::settings,
                      "Cleaned items can be kept for " + Format::integer(retentionDaysRange.min) +
                          " to " + Format::integer(retentionDaysRange.max) + " days.",
                      NoticeKind::error);
        return;
    }
    app_.updateSettings([&](AppSettings& settings) { settings.retentionDays = days; });
    app_.persistSettings();
}

bool PreferencesFeature::refusedMinimumSize(std::int64_t megabytes) {
    // Only checks and reports; a caller that gets false stores the value itself.
    if (minimumSizeMBRange.contains(megabytes)) {
        return false;
    }
    app_.conclude(Operation::settings,
                  "A minimum size is from " + Format::integer(minimumSizeMBRange.min) + " to " +
                      Format::integer(minimumSizeMBRange.max) + " MB.",
                  NoticeKind::error);
    return true;
}

void PreferencesFeature::setScheduleMode(const QString& mode) {
    // An unrecognised mode string is dropped silently, unlike the range checks below.
    if (const auto value = fromRawValue<ScheduleMode>(app::utf8(mode))) {
        auto edited = schedule_;
        edited.mode = *value;
        editSchedule(edited);
    }
}

void PreferencesFeature::setScheduleTime(int hour, int minute) {
    // Both parts are checked before either is set, so a half-valid time changes nothing.
    if (!scheduleHourRange.contains(hour) || !scheduleMinuteRange.contains(minute)) {
        app_.conclude(Operation::schedule, "A scheduled time is from 00:00 to 23:59.",
                      NoticeKind::error);
        return;
    }
    auto edited = schedule_;
    edited.hour = hour;
    edited.minute = minute;
    editSchedule(edited);
}

void PreferencesFeature::setScheduleWeekday(int weekday) {
    if (!scheduleWeekdayRange.contains(weekday)) {
        app_.conclude(Operation::schedule,
                      "A scheduled weekday is from 1 (Sunday) to 7 (Saturday).", NoticeKind::error);
        return;
    }
    auto edited = schedule_;
    edited.weekday = weekday;
    editSchedule(edited);
}

QDateTime PreferencesFeature::nextScheduledRun() const {
    // Worked out on each call from the app's clock and the current calendar, not cached.
    return app::dateTime(schedule_.nextDue(app_.options_.clock(), Calendar::current()));
}

bool PreferencesFeature::opensAtLogin() const {
    // Asks the autostart entry on every read.
    return OwnAutostart::isEnabled();
}

void PreferencesFeature::setOpensAtLogin(bool enabled) {
    try {
        // The entry is given this program's executable path.
        OwnAutostart::setEnabled(enabled, platform::executablePath());
    } catch (const std::exception& error) {
        app_.conclude(Operation::settings, error.what(), NoticeKind::error);
    }
    // Emitted after a failure too, so the view reads the real state back through opensAtLogin.
    emit opensAtLoginChanged();
}

}  // namespace kelvane
