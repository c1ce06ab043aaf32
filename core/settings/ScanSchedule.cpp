/*
 * Works out when the automatic scan's slot falls and moves the schedule to and from JSON.
 * mostRecentScheduledDate finds today's slot for daily mode, or the slot on this week's chosen
 * weekday for weekly mode, but only once that slot has passed. isDue checks that slot against
 * lastRun, and nextDue looks forward to the first slot after now. fromJson rejects out-of-range
 * fields. ScheduleStore::load turns any failure into the default schedule, and ScheduleStore::save
 * sets a damaged file aside before writing.
 */
#include "settings/ScanSchedule.h"

#include "files/AppPaths.h"
#include "platform/FileIO.h"
#include "support/JsonFile.h"

namespace kelvane {

// The final return covers a ScheduleMode value outside the three named cases, which gives an empty
// title.
std::string_view title(ScheduleMode mode) {
    switch (mode) {
        case ScheduleMode::manual:
            return "Manual";
        case ScheduleMode::daily:
            return "Daily";
        case ScheduleMode::weekly:
            return "Weekly";
    }
    return {};
}

namespace {

// Minutes since midnight, for example 9:30 gives 570.
int slotMinutes(const ScanSchedule& schedule) {
    return schedule.hour * 60 + schedule.minute;
}

}  // namespace

std::optional<Date> ScanSchedule::mostRecentScheduledDate(Date now,
                                                          const Calendar& calendar) const {
    if (mode == ScheduleMode::manual) {
        return std::nullopt;
    }
    const auto today = calendar.startOfDay(now);
    if (!today) {
        return std::nullopt;
    }
    // The double modulo keeps the result in 0…6, because C++ % keeps the sign of a negative left
    // side. Example: today Monday (2) and slot Friday (6) gives (2-6)%7 = -4, then +7 = 3, then %7
    // = 3, so the slot was three days back.
    const int daysBack =
        mode == ScheduleMode::daily ? 0 : ((calendar.weekday(now) - weekday) % 7 + 7) % 7;
    const auto day = calendar.addingDays(*today, -daysBack);
    if (!day) {
        return std::nullopt;
    }
    // If the calendar cannot place the minute on that day, the start of that day is used as the
    // slot.
    const auto slot = calendar.atMinuteOfDay(*day, slotMinutes(*this)).value_or(*day);
    // A slot later than now gives nullopt, not the previous period's slot. Example: daily at 9:00
    // with now 8:00 returns nothing, even though yesterday's 9:00 has passed.
    if (slot > now) {
        return std::nullopt;
    }
    return slot;
}

bool ScanSchedule::isDue(Date now, const Calendar& calendar) const {
    if (mode == ScheduleMode::manual) {
        return false;
    }
    const auto slot = mostRecentScheduledDate(now, calendar);
    // A run started at or after the slot means this slot has already been served.
    if (!slot || (lastRun && *lastRun >= *slot)) {
        return false;
    }
    return now >= *slot;
}

std::optional<Date> ScanSchedule::nextDue(Date now, const Calendar& calendar) const {
    if (mode == ScheduleMode::manual) {
        return std::nullopt;
    }
    const auto today = calendar.startOfDay(now);
    if (!today) {
        return std::nullopt;
    }
    // Counts forward to the chosen weekday. Example: slot Friday (6) and today Monday (2) gives 4.
    // When the weekday matches today it gives 0.
    const int daysAhead =
        mode == ScheduleMode::daily ? 0 : ((weekday - calendar.weekday(now)) % 7 + 7) % 7;
    const auto day = calendar.addingDays(*today, daysAhead);
    if (!day) {
        return std::nullopt;
    }
    const auto candidate = calendar.atMinuteOfDay(*day, slotMinutes(*this));
    if (!candidate) {
        return std::nullopt;
    }
    // The candidate must be strictly after now, so a slot exactly at now moves on to the next
    // period.
    if (*candidate > now) {
        return candidate;
    }
    // Today's slot has already passed, so the next one is one day later for daily mode or seven
    // days later for weekly mode.
    const auto later = calendar.addingDays(*day, mode == ScheduleMode::daily ? 1 : 7);
    if (!later) {
        return std::nullopt;
    }
    return calendar.atMinuteOfDay(*later, slotMinutes(*this));
}

ScanSchedule ScanSchedule::fromJson(const json::Json& object) {
    json::requireObject(object, "The schedule");
    ScanSchedule schedule;
    schedule.mode = json::requireEnum<ScheduleMode>(object, "mode");
    // Reads a required integer and throws DecodeError naming the key when the value is outside its
    // range. The cast to int happens only after that check, so the value lies within the ranges
    // used here (hour 0–23, minute 0–59, weekday 1–7).
    auto integer = [&](const char* key, SettingRange range) {
        const auto value = json::requireInt(object, key);
        if (!range.contains(value)) {
            throw json::DecodeError("The value of “" + std::string(key) + "” is out of range.");
        }
        return static_cast<int>(value);
    };
    schedule.hour = integer("hour", scheduleHourRange);
    schedule.minute = integer("minute", scheduleMinuteRange);
    schedule.weekday = integer("weekday", scheduleWeekdayRange);
    schedule.lastRun = json::optionalDate(object, "lastRun");
    return schedule;
}

json::Json ScanSchedule::toJson() const {
    // lastRun is written only when set, so an unset value leaves the key out.
    json::Json object{
        {"mode", rawValue(mode)}, {"hour", hour}, {"minute", minute}, {"weekday", weekday}};
    if (lastRun) {
        object["lastRun"] = json::formatDate(*lastRun);
    }
    return object;
}

// Any exception from reading or decoding, such as a missing, damaged or out-of-range file, yields
// a default-constructed ScanSchedule.
ScanSchedule ScheduleStore::load() const {
    try {
        return ScanSchedule::fromJson(jsonfile::read(file));
    } catch (const std::exception&) {
        return ScanSchedule{};
    }
}

void ScheduleStore::save(const ScanSchedule& schedule) const {
    AppPaths::ensureSupportDirectory();
    // The decoder only has to finish without throwing. A file it rejects is renamed before the
    // write replaces it.
    jsonfile::setAsideIfDamaged(
        file, [](const json::Json& document) { ScanSchedule::fromJson(document); });
    jsonfile::write(file, schedule.toJson());
}

}  // namespace kelvane
