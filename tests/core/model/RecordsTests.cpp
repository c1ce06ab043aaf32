/*
 * Checks the model records that scans and the rule catalogue pass around: enums stored as exact
 * raw strings, CleanRule's JSON form and equality, ScanItem identity and path parts, scan totals,
 * the limit note on a rule line, the progress fraction, error texts and the JSON date format.
 * sampleRule is a fixed, valid rule. Each test copies it and changes one thing, or encodes it and
 * damages the JSON.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/CleanRule.h"
#include "model/JunkGroups.h"
#include "model/ScanRecords.h"

using namespace kelvane;

namespace {

CleanRule sampleRule() {
    // With an empty owners list, toJson writes 13 keys. Giving the rule owners makes it 14, as
    // OwnersAreOptionalAndRoundTrip checks.
    return CleanRule{"logs",
                     "Logs",
                     RuleGroup::system,
                     "~/logs",
                     {"*.log"},
                     {"keep"},
                     7,
                     true,
                     RuleGranularity::files,
                     SafetyLevel::safe,
                     "",
                     false,
                     false,
                     {},
                     ""};
}

json::Json sampleRuleJson() {
    return sampleRule().toJson();
}

}  // namespace

TEST(RawEnums, RoundTripEveryCaseAndRejectOtherSpellings) {
    // Every case must survive rawValue followed by fromRawValue. Matching is exact and
    // case-sensitive, so "Files", "System" and "" yield nullopt rather than a near match.
    for (const auto group : allCases<RuleGroup>()) {
        EXPECT_EQ(fromRawValue<RuleGroup>(rawValue(group)), group);
    }
    EXPECT_EQ(fromRawValue<SafetyLevel>("optIn"), SafetyLevel::optIn);
    EXPECT_EQ(fromRawValue<RuleGranularity>("Files"), std::nullopt);
    EXPECT_EQ(fromRawValue<RuleGroup>("System"), std::nullopt);
    EXPECT_EQ(fromRawValue<RuleGroup>(""), std::nullopt);
    EXPECT_EQ(fromRawValue<ScanItem::Kind>("folder"), ScanItem::Kind::folder);
}

TEST(RawEnums, GroupsListInDeclarationOrderWithTitles) {
    const auto groups = allCases<RuleGroup>();
    // The test fixes both the count and the ends of the list. Adding a group, or moving system or
    // downloads, fails here.
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups.front(), RuleGroup::system);
    EXPECT_EQ(groups.back(), RuleGroup::downloads);
    EXPECT_EQ(title(RuleGroup::developer), "Developer tools");
    EXPECT_EQ(summary(RuleGroup::trash), "Items already in the Trash.");
}

TEST(CleanRuleJson, RoundTripsAllThirteenKeys) {
    const auto encoded = sampleRuleJson();
    EXPECT_EQ(encoded.size(), 13u);
    EXPECT_EQ(CleanRule::fromJson(encoded), sampleRule());
}

TEST(CleanRuleJson, OwnersAreOptionalAndRoundTrip) {
    auto rule = sampleRule();
    rule.owners = {{"Chromium", {"chromium", "chromium-browser"}, {"org.chromium.Chromium"}}};
    EXPECT_EQ(CleanRule::fromJson(rule.toJson()), rule);
    EXPECT_EQ(rule.toJson().size(), 14u);
    rule.ownedBy = "flatpak";
    EXPECT_EQ(CleanRule::fromJson(rule.toJson()), rule);
}

TEST(CleanRuleJson, IgnoresExtraKeys) {
    auto encoded = sampleRuleJson();
    encoded["comment"] = "not part of the rule";
    // Unknown keys are skipped, not rejected, so an extra "comment" key still decodes to the same
    // rule.
    EXPECT_EQ(CleanRule::fromJson(encoded), sampleRule());
}

// name becomes the generated test's name. damage breaks exactly one thing in an otherwise valid
// encoding, so each failure points at a single decoding rule.
struct BadRuleCase {
    const char* name;
    std::function<void(json::Json&)> damage;
};

class CleanRuleRejects : public ::testing::TestWithParam<BadRuleCase> {};

TEST_P(CleanRuleRejects, DamagedRule) {
    auto encoded = sampleRuleJson();
    GetParam().damage(encoded);
    // Each damaged encoding must throw DecodeError; a partial or defaulted rule must never come
    // back.
    EXPECT_THROW(CleanRule::fromJson(encoded), json::DecodeError);
}

// The decoder is strict about types. 7.0 is rejected even though it is a whole number, 1 is not
// accepted as a flag, and a null note is not read as empty. Missing required keys, an unknown
// group or ownedBy, and an owner without processes are all errors.
INSTANTIATE_TEST_SUITE_P(
    Decoding, CleanRuleRejects,
    ::testing::Values(
        BadRuleCase{"missingAllowsUserContent",
                    [](json::Json& j) { j.erase("allowsUserContent"); }},
        BadRuleCase{"missingNote", [](json::Json& j) { j.erase("note"); }},
        BadRuleCase{"minAgeAsString", [](json::Json& j) { j["minAgeDays"] = "7"; }},
        BadRuleCase{"minAgeAsFraction", [](json::Json& j) { j["minAgeDays"] = 7.5; }},
        BadRuleCase{"minAgeWrittenAsFloat", [](json::Json& j) { j["minAgeDays"] = 7.0; }},
        BadRuleCase{"unknownGroup", [](json::Json& j) { j["group"] = "caches"; }},
        BadRuleCase{"capitalisedGranularity", [](json::Json& j) { j["granularity"] = "Files"; }},
        BadRuleCase{"nullNote", [](json::Json& j) { j["note"] = nullptr; }},
        BadRuleCase{"flagAsNumber", [](json::Json& j) { j["defaultEnabled"] = 1; }},
        BadRuleCase{"includesNotStrings",
                    [](json::Json& j) {
                        j["includes"] = {1, 2};
                    }},
        BadRuleCase{"excludesAsString", [](json::Json& j) { j["excludes"] = "*.tmp"; }},
        BadRuleCase{"notAnObject", [](json::Json& j) { j = json::Json::array({1}); }},
        BadRuleCase{"ownersNotAList", [](json::Json& j) { j["owners"] = "chromium"; }},
        BadRuleCase{"unknownOwnedBy", [](json::Json& j) { j["ownedBy"] = "browser"; }},
        BadRuleCase{
            "ownerWithoutProcesses",
            [](json::Json&
                   j) { j["owners"] = json::Json::array({{{"name", "X"}, {"flatpaks", {}}}}); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CleanRuleHashing, EveryFieldTakesPart) {
    auto other = sampleRule();
    other.allowsUserContent = true;
    EXPECT_NE(other, sampleRule());
    // The two copies of sampleRule hash and compare equal and collapse into one element. other
    // differs only in allowsUserContent and stays separate, giving a size of 2.
    std::unordered_set<CleanRule> rules{sampleRule(), other, sampleRule()};
    EXPECT_EQ(rules.size(), 2u);
}

TEST(ScanItemRecord, SamePathDifferentDatesAreDifferentValuesWithOneId) {
    const ScanItem a{
        "/h/cache/a b.bin",  10, Date{std::chrono::seconds{100}}, "r", RuleGroup::system,
        ScanItem::Kind::file};
    ScanItem b = a;
    b.modified = Date{std::chrono::seconds{200}};
    // a and b differ only in modified. They are unequal values, yet id() matches, so a set keeps
    // both and collapses only the repeated a. url() percent-encodes the space in the file name.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(std::unordered_set<ScanItem>({a, b, a}).size(), 2u);
    EXPECT_EQ(a.name(), "a b.bin");
    EXPECT_EQ(a.parentPath(), "/h/cache");
    EXPECT_EQ(a.url(), "file:///h/cache/a%20b.bin");
}

TEST(ScanResults, TotalsAndCounts) {
    RuleScanResult empty{sampleRule(), {}, 0, std::nullopt, false};
    EXPECT_EQ(empty.totalBytes(), 0);
    EXPECT_EQ(empty.id(), "logs");
    EXPECT_EQ(JunkScanResult{}.itemCount(), 0);

    RuleScanResult full = empty;
    full.items = {ScanItem{"/a", 5, {}, "r", RuleGroup::system, ScanItem::Kind::file},
                  ScanItem{"/b", 7, {}, "r", RuleGroup::system, ScanItem::Kind::file}};
    // full holds items of 5 and 7 bytes and appears twice, so the total is 2 × 12 = 24 bytes and
    // the count is 4. empty adds nothing to either.
    const JunkScanResult scan{{empty, full, full}, {}, {}, false};
    EXPECT_EQ(scan.totalBytes(), 24);
    EXPECT_EQ(scan.itemCount(), 4);
}

TEST(JunkGroupLines, ARuleCutByItsLimitSaysWhatItLeftOut) {
    // The rule is marked as cut with 92,000 items left out, and 8,000 items are kept. The first
    // note's total of 100,000 is 8,000 + 92,000.
    RuleScanResult cut{sampleRule(), {}, 0, std::nullopt, true, 92'000, 900'000};
    cut.items.assign(8'000, ScanItem{"/a", 5, {}, "logs", RuleGroup::system, ScanItem::Kind::file});
    auto scan = JunkScanResult{{cut}, {}, {}, false};
    EXPECT_EQ(scan.moreCount(), 92'000);
    // Returns the first rule line of the first group that junkGroups builds, or an empty
    // JunkRuleLine if there is none.
    const auto line = [&] {
        for (const auto& group : junkGroups({sampleRule()}, {"logs"}, scan, 10,
                                            [](const CleanRule&) { return false; })) {
            for (const auto& rule : group.rules) {
                return rule;
            }
        }
        return JunkRuleLine{};
    };
    EXPECT_EQ(line().limitNote(), "Showing 8,000 of 100,000 items; clean these, then scan again.");
    // Cleaned: the list is empty, and the screen never calls that "nothing found".
    scan.results[0].items.clear();
    EXPECT_EQ(line().limitNote(),
              "92,000 more items were left out of the list; scan again to see them.");
    scan.results[0].moreCount = 0;
    EXPECT_EQ(line().limitNote(), std::nullopt);
}

TEST(ScanProgressRecord, FractionIsGuardedAndCapped) {
    struct Case {
        std::int64_t completed, total;
        double expected;
    };
    // A total of zero or less gives 0 instead of dividing by it, and completed above total is
    // capped at 1. For example, 1 of 4 gives 0.25.
    for (const auto& c : {Case{3, 0, 0.0}, Case{5, 4, 1.0}, Case{1, 4, 0.25}, Case{0, -2, 0.0}}) {
        EXPECT_DOUBLE_EQ((ScanProgress{"", c.completed, c.total, 0}.fraction()), c.expected)
            << c.completed << " of " << c.total;
    }
}

TEST(ScanErrorRecord, Descriptions) {
    EXPECT_STREQ(ScanError::unreadable("/var/x").what(), "Kelvane could not read /var/x.");
    EXPECT_EQ(ScanError::cancelled().description(), "The scan was cancelled.");
}

TEST(JsonDates, WholeSecondsWithZAndNothingElse) {
    const auto date = json::parseDate("2026-12-10T04:36:07Z");
    ASSERT_TRUE(date);
    EXPECT_EQ(json::formatDate(*date), "2026-12-10T04:36:07Z");
    // formatDate drops fractions of a second instead of rounding, so 07.9 s is still written as
    // 07. parseDate accepts only whole seconds with "T" and "Z". It refuses fractions, offsets, a
    // space separator, hour 24, impossible days such as Feb 30, and the empty string.
    EXPECT_EQ(json::formatDate(*date + std::chrono::milliseconds(900)), "2026-12-10T04:36:07Z");
    EXPECT_EQ(json::formatDate(distantPast()), "0001-01-01T00:00:00Z");
    for (const char* bad :
         {"2026-12-10T04:36:07.5Z", "2026-12-10T04:36:07+00:00", "2026-02-30T00:00:00Z",
          "2026-12-10 04:36:07Z", "2026-12-10T24:00:00Z", ""}) {
        EXPECT_EQ(json::parseDate(bad), std::nullopt) << bad;
    }
}
