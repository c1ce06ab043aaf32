#include "quarantine/ClockLedger.h"

#include <algorithm>
#include <optional>

#include "files/FileTools.h"
#include "platform/FileIO.h"
#include "platform/PathText.h"
#include "support/Json.h"
#include "support/Saturating.h"

namespace kelvane {

namespace {

struct Entry {
    std::string bootID;
    std::int64_t sinceBoot = 0;  // microseconds
    std::int64_t trusted = 0;    // microseconds since 1970
    std::int64_t wall = 0;       // the wall clock at the same reading
};

std::optional<Entry> readEntry(const std::string& file) {
    try {
        const auto document = json::parse(platform::readFile(file, 4096));
        json::requireObject(document, "The clock ledger");
        Entry entry{json::requireString(document, "bootID"),
                    json::requireInt(document, "sinceBoot"), json::requireInt(document, "trusted"),
                    json::optionalInt(document, "wall").value_or(0)};
        // Beyond these years a date is damage, and arithmetic on it could overflow.
        constexpr std::int64_t year2000 = 946'684'800LL * 1'000'000;
        constexpr std::int64_t year9999 = 253'370'764'800LL * 1'000'000;
        const auto inYears = [](std::int64_t date) { return date >= year2000 && date <= year9999; };
        if (entry.sinceBoot < 0 || !inYears(entry.trusted) ||
            (entry.wall != 0 && !inYears(entry.wall))) {
            return std::nullopt;
        }
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Date ClockLedger::trustedNow(bool record) const {
    const auto wall = wallClock().time_since_epoch().count();
    const auto boot = bootClock();
    const auto sinceBoot = boot.sinceBoot.count();
    std::int64_t trusted = wall;
    if (const auto entry = readEntry(file)) {
        if (!boot.bootID.empty() && boot.bootID == entry->bootID && sinceBoot >= entry->sinceBoot) {
            // Never more than either clock says went by: a wall clock set back ages nothing
            // until it moves on again.
            auto elapsed = sinceBoot - entry->sinceBoot;
            if (entry->wall != 0) {
                elapsed = std::clamp<std::int64_t>(wall - entry->wall, 0, elapsed);
            }
            trusted = saturatingAdd(entry->trusted, elapsed);
        } else {
            trusted = std::max(entry->trusted, wall);
        }
    }
    if (record && FileTools::exists(path::deletingLastComponent(file))) {
        try {
            const json::Json document{{"bootID", boot.bootID},
                                      {"sinceBoot", sinceBoot},
                                      {"trusted", trusted},
                                      {"wall", wall}};
            platform::writeFileAtomically(file, json::dump(document));
        } catch (const std::exception&) {
            // A full or read-only disk: the next reading measures from the older entry, which
            // only ever ages less.
        }
    }
    return Date{std::chrono::microseconds{trusted}};
}

}  // namespace kelvane
