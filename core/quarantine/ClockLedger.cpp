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
};

std::optional<Entry> readEntry(const std::string& file) {
    try {
        const auto document = json::parse(platform::readFile(file, 4096));
        json::requireObject(document, "The clock ledger");
        Entry entry{json::requireString(document, "bootID"),
                    json::requireInt(document, "sinceBoot"), json::requireInt(document, "trusted")};
        // Beyond these years a date is damage, and arithmetic on it could overflow.
        constexpr std::int64_t year2000 = 946'684'800LL * 1'000'000;
        constexpr std::int64_t year9999 = 253'370'764'800LL * 1'000'000;
        if (entry.sinceBoot < 0 || entry.trusted < year2000 || entry.trusted > year9999) {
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
            trusted = saturatingAdd(entry->trusted, sinceBoot - entry->sinceBoot);
        } else {
            trusted = std::max(entry->trusted, wall);
        }
    }
    if (record && FileTools::exists(path::deletingLastComponent(file))) {
        try {
            const json::Json document{
                {"bootID", boot.bootID}, {"sinceBoot", sinceBoot}, {"trusted", trusted}};
            platform::writeFileAtomically(file, json::dump(document));
        } catch (const std::exception&) {
            // A full or read-only disk: the next reading measures from the older entry, which
            // only ever ages less.
        }
    }
    return Date{std::chrono::microseconds{trusted}};
}

}  // namespace kelvane
