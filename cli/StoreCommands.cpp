// The commands over Kelvane's stored state: the rule catalogue, the quarantine, the history,
// login items, applications and their uninstall, and the settings with the schedule.

#include <algorithm>
#include <cctype>
#include <iostream>

#include "Commands.h"
#include "JsonRecords.h"
#include "files/AppPaths.h"
#include "model/Format.h"
#include "model/JunkGroups.h"
#include "model/RuleCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "settings/ScanSchedule.h"
#include "support/Calendar.h"
#include "support/Saturating.h"

namespace kelvane::cli {

namespace {

// Implements the command-line handlers that read and change stored state: the rule catalogue,
// quarantine batches, cleaning history, login items, installed applications with their leftovers,
// and the settings with the scan schedule. Each handler takes its first positional word as an
// action, checks the word count with atMost, builds a Session and works on its AppState.
// Asynchronous work is driven by turning the session's loop with runUntil, or with
// runUntilFinished, which yields the Notice that ended an operation. Results go to standard output
// as one JSON document or as text tables. Bad input leaves as UsageError and failed operations as
// OperationError, for the caller to report.
std::string_view safetyLabel(SafetyLevel level) {
    switch (level) {
        case SafetyLevel::safe:
            return "Safe";
        case SafetyLevel::caution:
            return "Caution";
        case SafetyLevel::optIn:
            return "Opt-in";
    }
    return {};
}

std::string ageLabel(std::int64_t days) {
    // Zero or negative ages mean the rule has no age limit; 1 gives "older than 1 day" and 7 gives
    // "older than 7 days".
    if (days <= 0) {
        return "any age";
    }
    return days == 1 ? "older than 1 day" : "older than " + std::to_string(days) + " days";
}

// The command's first word, or `fallback` when there is none.
std::string actionOf(const Context& context, const std::string& fallback) {
    // positional()[0] is the action word, so for "quarantine restore X" this returns "restore" and
    // the batch text sits at index 1.
    return context.args.positional().empty() ? fallback : context.args.positional()[0];
}

// The shortest beginning of a batch ID that may name it: fewer characters could match a batch
// the user never meant, and deleting is for good.
constexpr std::size_t shortestBatchPrefix = 8;

// The batch whose ID is `text` or begins with it (in either case), when only one does.
QuarantineBatch findBatch(const AppState& state, const std::string& text) {
    // An empty text would be a prefix of every ID, so it is refused before any matching.
    if (text.empty()) {
        throw UsageError("missing BATCH");
    }
    // Both sides are lowercased, so an ID typed in upper or mixed case matches the same batch.
    const auto wanted = path::lowercasedASCII(text);
    std::vector<QuarantineBatch> matches;
    for (const auto& batch : state.quarantine().batches()) {
        const auto id = path::lowercasedASCII(batch.id);
        // An exact match returns at once, before the length rule below, so a complete ID is
        // accepted whatever its length.
        if (id == wanted) {
            return batch;
        }
        if (id.starts_with(wanted)) {
            matches.push_back(batch);
        }
    }
    // Reached only without an exact match: a prefix under eight characters is refused even when a
    // single batch begins with it.
    if (wanted.size() < shortestBatchPrefix && wanted.size() < 36) {
        throw UsageError("BATCH: give at least the first " + std::to_string(shortestBatchPrefix) +
                         " characters of the batch ID");
    }
    // Exactly one prefix match names the batch; none and several get different messages, so the
    // user knows whether to check the text or lengthen it.
    if (matches.size() == 1) {
        return matches.front();
    }
    throw OperationError(matches.empty() ? "There is no quarantine batch " + text + "."
                                         : "More than one batch begins with " + text + ".");
}

InstalledApp findApp(Session& session, const std::string& text) {
    auto& state = session.state();
    state.applications().load(true);
    // load starts a refresh and runUntil turns the event loop until loading has stopped, so apps()
    // below holds the refreshed list.
    session.runUntil([&] { return !state.applications().isLoading(); });
    // Text containing a slash is resolved to an absolute path, so a relative path such as
    // ./Foo.app can name an application; other text is meant for the bundle ID comparison.
    const auto path = text.find('/') != std::string::npos ? absolutePath(text) : std::string();
    for (const auto& app : state.applications().apps()) {
        if (app.path == path || app.bundleID == text) {
            return app;
        }
    }
    // By the name the list shows, when only one application has it.
    std::vector<InstalledApp> named;
    // Name matching runs only after no path or bundle ID matched, and a name shared by two
    // applications is refused rather than picking one.
    std::copy_if(state.applications().apps().begin(), state.applications().apps().end(),
                 std::back_inserter(named),
                 [&](const InstalledApp& app) { return app.name == text; });
    if (named.size() == 1) {
        return named.front();
    }
    throw OperationError(named.empty() ? "There is no installed application " + text + "."
                                       : "More than one application is called " + text +
                                             "; name it by its path or ID.");
}

std::vector<ScanItem> leftoversOf(Session& session, const InstalledApp& app) {
    std::optional<std::vector<ScanItem>> found;
    session.state().applications().leftovers(
        app, [&](std::vector<ScanItem> items) { found = std::move(items); });
    // The leftover search reports through the callback; the loop runs until the callback has
    // filled found, and only then is the value read.
    session.runUntil([&] { return found.has_value(); });
    return *found;
}

ControllerOptions withApplicationRoots(const Context& context) {
    // Starts from the common command options and replaces applicationRoots only when at least one
    // --root is given, each root passed through absolutePath first.
    auto options = commandOptions();
    const auto roots = context.args.values("--root");
    if (!roots.empty()) {
        std::vector<std::string> absolute;
        for (const auto& root : roots) {
            absolute.push_back(absolutePath(root));
        }
        options.applicationRoots = absolute;
    }
    return options;
}

std::int64_t totalSize(const std::vector<ScanItem>& items) {
    std::int64_t sum = 0;
    for (const auto& item : items) {
        // saturatingAdd keeps the running total from overflowing the 64-bit sum when item sizes
        // are very large.
        sum = saturatingAdd(sum, item.size);
    }
    return sum;
}

void printSchedule(const ScanSchedule& schedule) {
    std::cout << "schedule = " << rawValue(schedule.mode);
    if (schedule.mode != ScheduleMode::manual) {
        // Eight bytes hold "HH:MM" and its terminator; %02d pads each part, so hour 9 and minute 5
        // print as 09:05.
        char time[8];
        std::snprintf(time, sizeof time, "%02d:%02d", schedule.hour, schedule.minute);
        std::cout << " at " << time;
        if (schedule.mode == ScheduleMode::weekly) {
            // Weekdays are numbered from 1 for Sunday, the same numbering settingWeekday produces.
            std::cout << " on day " << schedule.weekday << " (1 = Sunday)";
        }
        // nextDue works from the current time and calendar; an empty result prints as "not
        // scheduled".
        const auto next = schedule.nextDue(now(), Calendar::current());
        std::cout << "; next run " << (next ? Format::date(*next) : "not scheduled");
    }
    std::cout << "\n";
}

}  // namespace

int rulesCommand(Context& context) {
    // rules takes no positional words. useCatalogue gets the options before they move into the
    // Session, the last point where it can change them.
    context.args.atMost(0);
    auto options = commandOptions();
    useCatalogue(context, options);
    Session session(std::move(options));
    const auto& state = session.state();
    // A rule counts as on when its ID is in the saved enabled set, whatever its default.
    const auto on = [&](const CleanRule& rule) {
        return state.settings().enabledRuleIDs.contains(rule.id);
    };
    if (context.json) {
        auto list = json::Json::array();
        for (const auto& rule : state.rules()) {
            auto object = rule.toJson();
            // JSON output adds the enabled state to each rule's own JSON object.
            object["enabled"] = on(rule);
            list.push_back(object);
        }
        printJson(json::Json{{"rules", list}});
        return 0;
    }
    // Grouped as the junk screen groups them.
    for (const auto& group : junkGroups(state.rules(), state.settings().enabledRuleIDs,
                                        std::nullopt, 0, [](const CleanRule&) { return false; })) {
        std::cout << title(group.group) << " — " << summary(group.group) << "\n";
        for (const auto& line : group.rules) {
            const auto& rule = line.rule;
            // Each rule prints two lines: its on/off mark, name and ID, then its safety, age
            // limit, default state and shortened path.
            std::cout << "  " << (on(rule) ? "[on]  " : "[off] ") << rule.name << "  (" << rule.id
                      << ")\n"
                      << "        " << safetyLabel(rule.safety) << ", " << ageLabel(rule.minAgeDays)
                      << ", " << (rule.defaultEnabled ? "on" : "off") << " by default — "
                      << Format::shortPath(rule.path) << "\n";
        }
        std::cout << "\n";
    }
    // The footer counts activeRules against the whole catalogue, for example "12 of 40 rules are
    // included in a scan."
    std::cout << state.activeRules().size() << " of " << state.rules().size()
              << " rules are included in a scan.\n";
    return 0;
}

// A batch's items, one a line, written as they go: a batch of any size prints at once.
void printItemsOf(const QuarantineBatch& batch) {
    std::cout << batch.note << " — " << Format::date(batch.createdAt) << ", "
              << amount(batch.remainingBytes, batch.remainingCount) << " in quarantine\n\n";
    // A restored date takes precedence over a failure text, and the item's size shows only when
    // neither is set.
    for (const auto& entry : batch.items) {
        std::string state;
        if (entry.restoredAt) {
            state = "restored " + Format::date(*entry.restoredAt);
        } else if (entry.failure) {
            state = *entry.failure;
        } else {
            state = Format::bytes(entry.size);
        }
        std::cout << Format::shortPath(entry.originalPath) << "  " << state << '\n';
    }
}

int quarantineCommand(Context& context) {
    // With no action word the command lists batches.
    const auto action = actionOf(context, "list");
    Session session(commandOptions());
    auto& state = session.state();
    // "list BATCH" is checked before plain list, so the extra word shows one batch's items instead
    // of being rejected by atMost(1).
    if (action == "list" && context.args.positional().size() > 1) {
        context.args.atMost(2);
        const auto whole =
            state.quarantine().whole(findBatch(state, context.args.word(1, "BATCH")).id);
        if (!whole) {
            throw OperationError("The batch could not be read.");
        }
        if (context.json) {
            printJson(json::Json{{"batch", whole->toJson()}});
            return 0;
        }
        printItemsOf(*whole);
        return 0;
    }
    if (action == "list") {
        context.args.atMost(1);
        if (context.json) {
            auto list = json::Json::array();
            for (const auto& batch : state.quarantine().batches()) {
                list.push_back(batch.summaryJson());
            }
            printJson(json::Json{{"batches", std::move(list)},
                                 {"quarantineBytes", state.quarantine().bytes()}});
            return 0;
        }
        if (state.quarantine().batches().empty()) {
            std::cout << "The quarantine is empty.\n";
            return 0;
        }
        // The true flags sit on the Items and Size columns, the two numeric ones.
        Table table({false, false, true, true, false, false});
        table.add({"Batch", "Expires", "Items", "Size", "Created", "Note"});
        for (const auto& batch : state.quarantine().batches()) {
            // The ID is cut to eight characters, equal to shortestBatchPrefix, so a shown ID can
            // be given back to restore or delete whenever no other batch shares that beginning.
            table.add({batch.id.substr(0, 8), Format::date(batch.expiresAt),
                       std::to_string(batch.remainingCount), Format::bytes(batch.remainingBytes),
                       Format::date(batch.createdAt), batch.note});
        }
        table.print(std::cout);
        std::cout << "\n" << Format::bytes(state.quarantine().bytes()) << " in quarantine.\n";
        return 0;
    }
    if (action == "purge") {
        context.args.atMost(1);
        // purgeExpired runs inside runUntilFinished, which returns the Notice that ended the purge
        // operation.
        const auto ended =
            session.runUntilFinished(Operation::purge, [&] { state.quarantine().purgeExpired(); });
        // Only an error notice fails here; any other kind is printed as the result.
        if (ended.kind == NoticeKind::error) {
            throw OperationError(ended.text);
        }
        const auto& notice = ended.text;
        // Both branches are void calls joined by ?:, printing either JSON or a plain notice.
        context.json ? printJson(json::Json{{"notice", notice}}) : printNotice(context, notice);
        return 0;
    }
    if (action != "restore" && action != "delete") {
        throw UsageError("unknown quarantine action '" + action + "'");
    }
    // restore and delete both take exactly the action and BATCH, resolved the same way.
    context.args.atMost(2);
    const auto batch = findBatch(state, context.args.word(1, "BATCH"));
    Notice ended;
    if (action == "restore") {
        ended = session.runUntilFinished(Operation::restore,
                                         [&] { state.quarantine().restore(batch); });
        // Done only when nothing stayed behind; each item that did is named.
        const auto& failed = state.quarantine().lastRestoreFailures();
        // A restore with failures never reaches the success check below: JSON mode prints the
        // notice and failure list and exits 1, text mode throws the failures joined one per line.
        if (!failed.empty()) {
            // What came back, unless the notice is only one of the failures again.
            if (std::find(failed.begin(), failed.end(), ended.text) == failed.end()) {
                printNotice(context, ended.text);
            }
            std::string all;
            for (const auto& line : failed) {
                all += (all.empty() ? "" : "\n") + line;
            }
            if (context.json) {
                printJson(json::Json{{"notice", ended.text}, {"failed", failed}});
                return 1;
            }
            // main reports this OperationError on standard error and exits 1, the same status as
            // the JSON path.
            throw OperationError(all);
        }
    } else {
        // The prompt states the remaining size and count of the batch about to be deleted.
        requireConfirmation(
            context, "Delete " + amount(batch.remainingBytes, batch.remainingCount) + " for good?");
        ended = session.runUntilFinished(Operation::deleteBatch,
                                         [&] { state.quarantine().deletePermanently(batch); });
    }
    // Here any kind other than success counts as failure, unlike purge, which fails only on an
    // error notice.
    if (ended.kind != NoticeKind::success) {
        throw OperationError(ended.text);
    }
    const auto& notice = ended.text;
    context.json ? printJson(json::Json{{"notice", notice}}) : printNotice(context, notice);
    return 0;
}

int historyCommand(Context& context) {
    context.args.atMost(0);
    Session session(commandOptions());
    const auto& history = session.state().quarantine().history();
    if (context.json) {
        printJson(json::Json{{"history", toJsonList(history)}});
        return 0;
    }
    // An empty history prints one line instead of an empty table.
    if (history.empty()) {
        std::cout << "Nothing has been cleaned yet.\n";
        return 0;
    }
    // No header row is added; each row holds date, size, item count, note and categories.
    Table table({false, true, true, false, false});
    for (const auto& entry : history) {
        std::string categories;
        for (const auto& category : entry.categories) {
            // Categories are joined with commas, so three of them print as "a, b, c".
            categories += (categories.empty() ? "" : ", ") + category;
        }
        table.add({Format::date(entry.date), Format::bytes(entry.bytes),
                   Format::fileCount(entry.itemCount), entry.note, categories});
    }
    table.print(std::cout);
    return 0;
}

int startupCommand(Context& context) {
    // With no action word the command lists login items.
    const auto action = actionOf(context, "list");
    Session session(commandOptions());
    auto& state = session.state();
    if (action == "list") {
        context.args.atMost(1);
        if (context.json) {
            printJson(json::Json{{"startupItems", toJsonList(state.startup().items())}});
            return 0;
        }
        if (state.startup().items().empty()) {
            std::cout << "No login items were found.\n";
            return 0;
        }
        Table table({false, false, false, false});
        for (const auto& item : state.startup().items()) {
            // userAgent items show as "user", every other kind as "machine-wide".
            table.add({item.isEnabled ? "on" : "off", item.label,
                       item.kind == StartupKind::userAgent ? "user" : "machine-wide",
                       Format::shortPath(item.path)});
        }
        table.print(std::cout);
        return 0;
    }
    if (action != "enable" && action != "disable") {
        throw UsageError("unknown startup action '" + action + "'");
    }
    context.args.atMost(2);
    const auto& label = context.args.word(1, "LABEL");
    const bool enable = action == "enable";
    const auto& items = state.startup().items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const StartupItem& item) {
        // A label matches directly, or the text is made absolute and compared with the item's
        // path, so either form names an item.
        return item.label == label || item.path == absolutePath(label);
    });
    if (found == items.end()) {
        throw OperationError("There is no login item " + label + ".");
    }
    // The item is copied, so toggle and the lines after it read a value that does not depend on
    // the iterator into items.
    const auto item = *found;
    // Items that cannot be toggled are refused before any operation starts.
    if (!item.canToggle) {
        throw OperationError(item.label + " is a machine-wide agent and cannot be switched here.");
    }
    // When the item is already in the wanted state no operation runs and this notice is reported
    // with status 0, so repeating the command changes nothing.
    std::string notice = item.label + (enable ? " is already enabled." : " is already disabled.");
    if (item.isEnabled != enable) {
        const auto ended = session.runUntilFinished(Operation::toggleStartup,
                                                    [&] { state.startup().toggle(item); });
        if (ended.kind != NoticeKind::success) {
            throw OperationError(ended.text);
        }
        notice = ended.text;
    }
    context.json ? printJson(json::Json{{"notice", notice}}) : printNotice(context, notice);
    return 0;
}

int appsCommand(Context& context) {
    const auto action = actionOf(context, "list");
    // withApplicationRoots puts any --root directories into the options before the session is
    // built.
    Session session(withApplicationRoots(context));
    auto& state = session.state();
    if (action == "list") {
        context.args.atMost(1);
        // load(true) followed by waiting on isLoading gives a refreshed list before anything is
        // printed.
        state.applications().load(true);
        session.runUntil([&] { return !state.applications().isLoading(); });
        if (context.json) {
            printJson(json::Json{{"applications", toJsonList(state.applications().apps())}});
            return 0;
        }
        if (state.applications().apps().empty()) {
            std::cout << "No applications were found.\n";
            return 0;
        }
        Table table({false, false, true, false});
        for (const auto& app : state.applications().apps()) {
            table.add({app.name, app.version, Format::bytes(app.size),
                       app.bundleID + (app.launcherOnly ? " (launcher only)" : "")});
        }
        table.print(std::cout);
        return 0;
    }
    if (action != "leftovers" && action != "uninstall") {
        throw UsageError("unknown apps action '" + action + "'");
    }
    context.args.atMost(2);
    // The application and its leftovers are found for both actions, so an uninstall is handed the
    // same leftover list its prompt describes.
    const auto app = findApp(session, context.args.word(1, "APP"));
    const auto leftovers = leftoversOf(session, app);
    if (action == "leftovers") {
        if (context.json) {
            printJson(json::Json{{"app", toJson(app)},
                                 {"items", toJson(leftovers)},
                                 {"totalBytes", totalSize(leftovers)}});
            return 0;
        }
        Table table({true, false});
        for (const auto& item : leftovers) {
            table.add({Format::bytes(item.size), Format::shortPath(item.path)});
        }
        table.print(std::cout);
        std::cout << (leftovers.empty()
                          ? "No leftovers were found."
                          : "Total: " + amount(totalSize(leftovers),
                                               static_cast<std::int64_t>(leftovers.size())))
                  << "\n";
        return 0;
    }
    // The prompt names the application's size and, only when leftovers were found, their total
    // size and count.
    requireConfirmation(
        context, "Move " + app.name + " (" + Format::bytes(app.size) + ") to the Trash" +
                     (leftovers.empty() ? std::string()
                                        : " and " +
                                              amount(totalSize(leftovers),
                                                     static_cast<std::int64_t>(leftovers.size())) +
                                              " of leftovers to quarantine") +
                     "?");
    const auto ended = session.runUntilFinished(
        Operation::uninstall, [&] { state.applications().uninstall(app, leftovers); });
    if (ended.kind != NoticeKind::success) {
        throw OperationError(ended.text);
    }
    const auto& notice = ended.text;
    context.json ? printJson(json::Json{{"notice", notice}}) : printNotice(context, notice);
    return 0;
}

namespace {

// Accepts a weekday name in any case from its first three letters upward, returning 1 for Sunday
// through 7 for Saturday; "THURS" lowercases to "thurs", a prefix of "thursday" at index 4, giving
// 5.
int settingWeekday(const std::string& text) {
    static const std::array<std::string, 7> names{"sunday",   "monday", "tuesday", "wednesday",
                                                  "thursday", "friday", "saturday"};
    std::string lower;
    for (const char c : text) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // rfind at position 0 tests that the typed text begins the name; text under three letters
        // skips every name and falls to the number parse.
        if (lower.size() >= 3 && names[i].rfind(lower, 0) == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    // Text matching no name must be a number within scheduleWeekdayRange, or parseNumber rejects
    // it.
    return static_cast<int>(
        parseNumber(text, "WEEKDAY", scheduleWeekdayRange.min, scheduleWeekdayRange.max));
}

bool settingFlag(const std::string& text, const std::string& key) {
    // Only these exact lowercase words are accepted, so "On" or "1" is a usage error naming the
    // key.
    if (text == "on" || text == "true" || text == "yes") {
        return true;
    }
    if (text == "off" || text == "false" || text == "no") {
        return false;
    }
    throw UsageError(key + ": expected on or off, got '" + text + "'");
}

}  // namespace

// A settings change that could not be saved is an error, never a success with new values.
void saveOrFail(AppState& state) {
    // persistSettings yields failure text only when saving failed; that text becomes the error
    // message.
    if (const auto failure = state.persistSettings()) {
        throw OperationError(*failure);
    }
}

int settingsCommand(Context& context) {
    // With no action word the settings are only shown; every accepted action ends in the same
    // display below.
    const auto action = actionOf(context, "show");
    Session session(commandOptions());
    auto& state = session.state();
    // notice is set only by "ignore add", and is printed after the settings when present.
    std::optional<std::string> notice;

    if (action == "show") {
        context.args.atMost(1);
    } else if (action == "set") {
        context.args.atMost(3);
        const auto& key = context.args.word(1, "KEY");
        const auto& value = context.args.word(2, "VALUE");
        // A key starting with "rule:" switches one catalogue rule; substr(5) drops that prefix, so
        // "rule:abc" looks up the ID "abc".
        if (key.rfind("rule:", 0) == 0) {
            const auto rule = RuleCatalogue::rule(key.substr(5), state.rules());
            if (!rule) {
                throw UsageError("KEY: no rule with the ID '" + key.substr(5) + "'");
            }
            // The value goes through settingFlag, so only on/off words are accepted, and the
            // change is then saved.
            state.junk().setRule(*rule, settingFlag(value, key));
            saveOrFail(state);
        } else {
            // The other keys are set inside updateSettings; a key not listed here throws
            // UsageError from within the callback.
            state.updateSettings([&](AppSettings& settings) {
                if (key == "retentionDays") {
                    // Numeric settings are parsed against their declared ranges; minLargeFileMB
                    // and minDuplicateMB share minimumSizeMBRange.
                    settings.retentionDays =
                        parseNumber(value, key, retentionDaysRange.min, retentionDaysRange.max);
                } else if (key == "minLargeFileMB") {
                    settings.minLargeFileMB =
                        parseNumber(value, key, minimumSizeMBRange.min, minimumSizeMBRange.max);
                } else if (key == "minDuplicateMB") {
                    settings.minDuplicateMB =
                        parseNumber(value, key, minimumSizeMBRange.min, minimumSizeMBRange.max);
                } else if (key == "largeFileRoot") {
                    // Root folders are passed through absolutePath before they are stored.
                    settings.largeFileRoot = absolutePath(value);
                } else if (key == "duplicateRoot") {
                    settings.duplicateRoot = absolutePath(value);
                } else if (key == "hasCompletedOnboarding") {
                    settings.hasCompletedOnboarding = settingFlag(value, key);
                } else {
                    throw UsageError("unknown setting '" + key + "'");
                }
            });
            saveOrFail(state);
        }
    } else if (action == "ignore") {
        context.args.atMost(3);
        const auto& verb = context.args.word(1, "add or remove");
        const auto path = absolutePath(context.args.word(2, "PATH"));
        if (verb == "add") {
            // Comparing the list size before and after addIgnore tells whether the path was new; a
            // path already listed leaves it unchanged and gets its own notice.
            const auto before = state.settings().ignoreList.size();
            state.preferences().addIgnore(path);
            saveOrFail(state);
            notice = state.settings().ignoreList.size() != before
                         ? *state.toast()
                         : Format::shortPath(path) + " is already ignored.";
        } else if (verb == "remove") {
            // A copy is erased first to learn whether the path was listed, so a missing path
            // errors before the settings are touched.
            auto list = state.settings().ignoreList;
            if (std::erase(list, path) == 0) {
                throw OperationError(Format::shortPath(path) + " is not in the ignore list.");
            }
            state.updateSettings(
                [&](AppSettings& settings) { std::erase(settings.ignoreList, path); });
            saveOrFail(state);
        } else {
            throw UsageError("unknown ignore action '" + verb + "'");
        }
    } else if (action == "schedule") {
        // Positional words are schedule, MODE, then an optional HH:MM and an optional weekday.
        context.args.atMost(4);
        const auto& modeText = context.args.word(1, "MODE");
        const auto mode = fromRawValue<ScheduleMode>(modeText);
        if (!mode) {
            throw UsageError("MODE: expected manual, daily or weekly, got '" + modeText + "'");
        }
        // Starts from the current schedule, so the time and weekday keep their old values when not
        // given.
        auto schedule = state.preferences().schedule();
        schedule.mode = *mode;
        if (context.args.positional().size() > 2) {
            const auto& time = context.args.positional()[2];
            // The time splits at its first colon: "9:30" gives hour 9 and minute 30, each checked
            // against its range, while "0930" has no colon and is refused.
            const auto colon = time.find(':');
            if (colon == std::string::npos) {
                throw UsageError("HH:MM: expected a time such as 09:30, got '" + time + "'");
            }
            schedule.hour = static_cast<int>(parseNumber(
                time.substr(0, colon), "HH:MM", scheduleHourRange.min, scheduleHourRange.max));
            schedule.minute = static_cast<int>(parseNumber(
                time.substr(colon + 1), "HH:MM", scheduleMinuteRange.min, scheduleMinuteRange.max));
        }
        if (context.args.positional().size() > 3) {
            schedule.weekday = settingWeekday(context.args.positional()[3]);
        }
        // The schedule is set in the preferences and also written to the schedule file.
        state.preferences().setSchedule(schedule);
        try {
            ScheduleStore{AppPaths::scheduleFile()}.save(schedule);
        } catch (const std::exception& error) {
            throw OperationError(error.what());
        }
    } else {
        throw UsageError("unknown settings action '" + action + "'");
    }

    // Every successful action falls through to this display, so set, ignore and schedule each echo
    // the resulting state.
    const auto& settings = state.settings();
    if (context.json) {
        // JSON output carries the settings and the schedule, plus the notice when one was set.
        json::Json document{{"settings", settings.toJson()},
                            {"schedule", state.preferences().schedule().toJson()}};
        if (notice) {
            document["notice"] = *notice;
        }
        printJson(document);
        return 0;
    }
    Table table({false, false});
    // The text table lists these five settings and the rule count; hasCompletedOnboarding is not
    // shown.
    table.add({"retentionDays", std::to_string(settings.retentionDays)});
    table.add({"largeFileRoot", Format::shortPath(settings.largeFileRoot)});
    table.add({"minLargeFileMB", std::to_string(settings.minLargeFileMB)});
    table.add({"duplicateRoot", Format::shortPath(settings.duplicateRoot)});
    table.add({"minDuplicateMB", std::to_string(settings.minDuplicateMB)});
    table.add({"rules", std::to_string(state.activeRules().size()) + " of " +
                            std::to_string(state.rules().size()) + " on"});
    table.print(std::cout);
    std::cout << "ignore list" << (settings.ignoreList.empty() ? ": empty" : ":") << "\n";
    for (const auto& path : settings.ignoreList) {
        std::cout << "  " << Format::shortPath(path) << "\n";
    }
    printSchedule(state.preferences().schedule());
    if (notice) {
        printNotice(context, *notice);
    }
    return 0;
}

}  // namespace kelvane::cli
