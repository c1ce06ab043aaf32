/*
 * Checks the text that Format produces for byte sizes, thresholds in megabytes, counts,
 * percentages, home-relative paths, dates and relative times. Most expectations assume the
 * process's default locale groups with commas and writes English month names and AM/PM.
 * FollowsTheLocaleSeparators is the only test that changes the ICU default locale, and it restores
 * it afterwards. FormatDate expects 16:05Z to read as 4:05 PM, so it passes only where the user
 * time zone is at UTC for that date.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "files/AppPaths.h"
#include "model/Format.h"
#include "support/Json.h"

using namespace kelvane;

// The unit is picked after rounding, so a value that rounds up into the next unit shows in that
// unit. For example, 999,999 bytes is 999.999 KB, which rounds to 1,000 KB and is shown as "1 MB".
// Likewise 999,960,000 bytes rounds to 1,000 MB and shows as "1 GB". Zero and negative sizes read
// "0 KB", and any positive size under 1,500 bytes reads "1 KB". Three significant digits are kept
// (12.3 MB, 1.23 GB), and TB is the largest unit, so larger sizes are grouped ("1,234 TB").
TEST(FormatBytes, DecimalUnitsChosenAfterRounding) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 KB"},
        {-5, "0 KB"},
        {1, "1 KB"},
        {999, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {12'345'678, "12.3 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
        {1'234'000'000'000'000, "1,234 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::bytes(c.bytes), c.text) << c.bytes;
    }
}

TEST(FormatBytes, FollowsTheLocaleSeparators) {
    UErrorCode status = U_ZERO_ERROR;
    const auto saved = icu::Locale::getDefault();
    // setDefault changes the locale for the whole process. A failed EXPECT does not return early,
    // so the restore below still runs and later tests keep the original separators.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(Format::bytes(1'500'000), "1,5 MB");
    icu::Locale::setDefault(saved, status);
}

TEST(FormatThreshold, WholeThousandsOfMegabytesAreGigabytes) {
    // The argument is in megabytes. Only exact multiples of 1,000 switch to GB; 1,024 is not one,
    // so it stays in MB.
    EXPECT_EQ(Format::threshold(1), "1 MB");
    EXPECT_EQ(Format::threshold(100), "100 MB");
    EXPECT_EQ(Format::threshold(1000), "1 GB");
    EXPECT_EQ(Format::threshold(1024), "1,024 MB");  // a threshold stored before, as it counts now
    EXPECT_EQ(Format::threshold(25'000), "25 GB");
}

TEST(FormatFileCount, SingularOnlyForOne) {
    EXPECT_EQ(Format::fileCount(1), "1 item");
    EXPECT_EQ(Format::fileCount(0), "0 items");
    EXPECT_EQ(Format::fileCount(12345), "12,345 items");  // grouped as the locale groups
    EXPECT_EQ(Format::counted(1, "group", "groups"), "1 group");
    EXPECT_EQ(Format::counted(0, "group", "groups"), "0 groups");
}

TEST(FormatPercent, NearestWholePercentHalvesAwayFromZero) {
    // The fraction is scaled by 100 and then rounded. 0.125 becomes 12.5, which rounds away from
    // zero to 13; 0.004 becomes 0.4, which rounds to 0.
    EXPECT_EQ(Format::percent(0.5), "50%");
    EXPECT_EQ(Format::percent(0.004), "0%");
    EXPECT_EQ(Format::percent(0.125), "13%");
    EXPECT_EQ(Format::percent(1.0), "100%");
}

TEST(FormatShortPath, AbbreviatesTheHomeFolderOnly) {
    const auto home = AppPaths::home();
    EXPECT_EQ(Format::shortPath(home), "~");
    EXPECT_EQ(Format::shortPath(home + "/Downloads/a.iso"), "~/Downloads/a.iso");
    EXPECT_EQ(Format::shortPath("/etc/hosts"), "/etc/hosts");
    // A sibling whose name extends the home folder's is not inside it.
    EXPECT_EQ(Format::shortPath(home + "2/x"), home + "2/x");
}

TEST(FormatDate, AbbreviatedDateWithShortTimeInTheUserTimeZone) {
    const auto date = *json::parseDate("2026-12-10T16:05:00Z");
    // CLDR puts a narrow no-break space before the day period.
    EXPECT_EQ(Format::date(date), "Dec 10, 2026, 4:05\u202fPM");
}

TEST(FormatRelative, FullUnitNamesPastAndFuture) {
    const auto now = *json::parseDate("2026-12-10T12:00:00Z");
    using namespace std::chrono;
    struct Case {
        seconds offset;
        const char* text;
    };
    // Each offset is named in the largest whole unit it reaches: 24 hours is "1 day", 14 days is
    // "2 weeks", 60 days is "2 months" and 400 days is "1 year". Positive offsets lie in the
    // future and read "in …".
    const Case cases[] = {
        {-seconds(45), "45 seconds ago"}, {-minutes(5), "5 minutes ago"},
        {-hours(2), "2 hours ago"},       {-hours(24), "1 day ago"},
        {hours(72), "in 3 days"},         {-days(14), "2 weeks ago"},
        {-days(60), "2 months ago"},      {-days(400), "1 year ago"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::relative(now + c.offset, now), c.text) << c.offset.count();
    }
    // Under a second away: the sign comes from the dates, not from the whole seconds.
    EXPECT_EQ(Format::relative(now - milliseconds(400), now), "0 seconds ago");
    EXPECT_EQ(Format::relative(now, now), "0 seconds ago");
    EXPECT_EQ(Format::relative(now + milliseconds(400), now), "in 0 seconds");
}
