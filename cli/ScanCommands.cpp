// The scanning commands (scan, large, duplicates, map) and the ones that move things into
// the quarantine (clean, move). Each runs the controller's own flow.

#include <QObject>
#include <cstdio>

#include <iostream>

#include "Commands.h"
#include "JsonRecords.h"
#include "Terminal.h"
#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "model/Format.h"
#include "model/RuleCatalogue.h"
#include "platform/FileSystem.h"
#include "scan/DiskMapBuilder.h"
#include "support/Saturating.h"

namespace kelvane::cli {

namespace {

// Resolves the path to an absolute one first, so the error message and the returned value both
// show the resolved form. It throws OperationError unless the path is a directory, so callers only
// ever get a folder back.
std::string existingFolder(const std::string& path) {
    const auto folder = absolutePath(path);
    if (!FileTools::isDirectory(folder)) {
        throw OperationError(Format::shortPath(folder) + " is not a folder.");
    }
    return folder;
}

// Connects the progress signals of all three features to the one line, whichever scan is about to
// run. The lambdas capture state and line by reference and read each feature's current values at
// the moment of each signal.
void showProgress(AppState& state, ProgressLine& line) {
    QObject::connect(&state.junk(), &JunkFeature::progressChanged, [&] {
        if (const auto& p = state.junk().progress()) {
            // Outside a rule, the feature's own title is shown as is. Inside a rule,
            // completedRules + 1 gives a one-based position: with completedRules 2 and totalRules
            // 7, the line shows "rule 3 of 7".
            line.show(!p->insideRule ? p->title
                                     : "Scanning " + p->title + " — rule " +
                                           std::to_string(p->completedRules + 1) + " of " +
                                           std::to_string(p->totalRules) + ", " +
                                           Format::integer(p->filesSeen) + " files seen");
        }
    });
    QObject::connect(&state.junk(), &JunkFeature::deepChanged, [&] {
        // An empty stage is skipped, so the line is not overwritten with a bare "Deep scan: "
        // prefix.
        if (!state.junk().deepStage().empty()) {
            line.show("Deep scan: " + state.junk().deepStage());
        }
    });
    QObject::connect(&state.largeFiles(), &LargeFilesFeature::progressFilesChanged, [&] {
        line.show("Large files: " + Format::integer(state.largeFiles().progressFiles()) +
                  " checked");
    });
    QObject::connect(&state.duplicates(), &DuplicatesFeature::progressFilesChanged, [&] {
        line.show("Duplicates: " + Format::integer(state.duplicates().progressFiles()) +
                  " checked");
    });
}

// Runs one scan of the controller with the progress line and Ctrl-C; returns its notice.
Notice runScan(const Context& context, Session& session, Operation scan,
               const std::function<void()>& start) {
    auto& state = session.state();
    ProgressLine line(context.quiet);
    showProgress(state, line);
    // The handler cannot tell which scan is running, and a deep scan involves all three features,
    // so Ctrl-C stops all three.
    InterruptHandler interrupt([&state] {
        state.junk().stop();
        state.largeFiles().stop();
        state.duplicates().stop();
    });
    const auto notice = session.runUntilFinished(scan, start);
    // Clears the progress line before the caller prints anything, so the results do not run into
    // the last progress text.
    line.clear();
    return notice;
}

// Reports a cancelled scan as a JSON object on standard output, or as the bare notice on standard
// error. It returns exit status 1 either way.
int stopped(const Context& context, const std::string& notice) {
    if (context.json) {
        printJson(json::Json{{"cancelled", true}, {"notice", notice}});
    } else {
        std::cerr << notice << "\n";
    }
    return 1;
}

void printItems(const std::vector<ScanItem>& items, const std::string& indent) {
    Table table({true, false, false});
    for (const auto& item : items) {
        // Each row holds size, modification date and short path; folders get a trailing slash so
        // they stand apart from files.
        table.add(
            {Format::bytes(item.size), Format::date(item.modified),
             Format::shortPath(item.path) + (item.kind == ScanItem::Kind::folder ? "/" : "")});
    }
    table.print(std::cout, indent);
}

// Takes the items by value and returns the sorted copy, leaving the caller's order untouched. The
// stable sort keeps items of equal size in their original order.
std::vector<ScanItem> largestFirst(std::vector<ScanItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanItem& a, const ScanItem& b) { return a.size > b.size; });
    return items;
}

void printJunk(const JunkScanResult& result) {
    for (const auto& rule : result.results) {
        // A rule that found nothing, reported no error and has no overflow is left out of the
        // listing entirely.
        if (rule.items.empty() && !rule.error && rule.moreCount == 0) {
            continue;
        }
        std::cout << rule.rule.name << " — "
                  << amount(rule.totalBytes(), static_cast<std::int64_t>(rule.items.size()))
                  << "\n";
        // moreCount is the number of items beyond those listed. The total uses saturatingAdd so it
        // cannot overflow: 500 shown plus 120 more prints "Showing 500 of 620".
        if (rule.moreCount > 0) {
            std::cout << "  Showing " << Format::integer(std::ssize(rule.items)) << " of "
                      << Format::fileCount(saturatingAdd(std::ssize(rule.items), rule.moreCount))
                      << "; clean these, then scan again.\n";
        }
        if (rule.error) {
            std::cout << "  " << *rule.error << "\n";
        }
        printItems(largestFirst(rule.items), "  ");
        std::cout << "\n";
    }
    std::cout << "Total: " << amount(result.totalBytes(), result.itemCount()) << "\n";
}

// One line per group of rules that found something, then the total: what a terminal without
// the window can take in at a glance.
void printJunkSummary(const JunkScanResult& result) {
    Table table({false, true, false});
    bool limited = false;
    // Walks every RuleGroup case in the order of the enum table and sums the rules of that group.
    // Groups with no items get no row, so the table lists only groups that found something.
    for (const auto& [group, _] : EnumCases<RuleGroup>::table) {
        std::int64_t bytes = 0;
        std::int64_t items = 0;
        bool truncated = false;
        for (const auto& rule : result.results) {
            if (rule.rule.group == group) {
                // Bytes are added with saturation, while items are counted with plain addition.
                bytes = saturatingAdd(bytes, rule.totalBytes());
                items += static_cast<std::int64_t>(rule.items.size());
                truncated = truncated || rule.truncated;
            }
        }
        if (items > 0) {
            table.add({std::string(title(group)), Format::bytes(bytes),
                       "in " + Format::fileCount(items) + (truncated ? " (more not shown)" : "")});
            limited = limited || truncated;
        }
    }
    // The Total row comes from the result's own totals, not from the group sums above.
    table.add({"Total", Format::bytes(result.totalBytes()),
               "in " + Format::fileCount(result.itemCount())});
    table.print(std::cout);
    // limited is set when any listed group contained a truncated rule. The footnote then explains
    // the "(more not shown)" marks in the table.
    if (limited) {
        std::cout << "(more not shown: those rules stopped at their item limit)\n";
    }
}

void printUnreadable(std::int64_t folders) {
    // Prints nothing when no folder was unreadable.
    if (folders > 0) {
        std::cout << Format::unreadableFolders(folders) << "; their space is not counted.\n";
    }
}

void printLarge(const LargeFileScan& scan) {
    printItems(scan.items, "");
    // The blank line separating the table from the summary is printed only when there was a table.
    std::cout << (scan.items.empty() ? "" : "\n") << Format::integer(scan.scannedFiles)
              << " entries checked" << (scan.truncated ? ", stopped at the budget" : "") << ".\n";
    printUnreadable(scan.unreadableFolders);
}

void printDuplicates(const DuplicateScan& scan) {
    for (const auto& group : scan.groups) {
        // The reclaimable figure is computed as if the first file of the group were kept, which
        // requires every group to hold at least one file. estimated adds "about" in front of the
        // byte count.
        const auto freed = group.freedKeeping(group.files.front().path);
        std::cout << Format::bytes(group.size) << " × " << group.files.size() << " — "
                  << (group.sharesStorage() ? std::string("shares its storage already")
                                            : (freed.estimated ? "about " : "") +
                                                  Format::bytes(freed.bytes) + " reclaimable")
                  << " — " << group.hash.substr(0, 16) << "\n";
        printItems(group.files, "  ");
        std::cout << "\n";
    }
    std::cout << Format::integer(scan.scannedFiles) << " files checked, "
              << Format::integer(scan.skippedHardLinks) << " hard links and "
              << Format::integer(scan.skippedProtected) << " protected files skipped"
              << (scan.truncated ? ", stopped at the budget" : "") << ".\n";
    printUnreadable(scan.unreadableFolders);
}

// The clean of the controller over `items`; returns the new batch's history entry.
int moveIntoQuarantine(const Context& context, Session& session, const std::vector<ScanItem>& items,
                       const std::function<void()>& start) {
    auto& state = session.state();
    // The byte total for the prompt comes from freedByAll. Confirmation is asked before anything
    // runs, and it covers every given item.
    const auto bytes = freedByAll(items).bytes;
    requireConfirmation(context, "Move " + amount(bytes, static_cast<std::int64_t>(items.size())) +
                                     " to quarantine?");
    auto notice = session.runUntilFinished(Operation::clean, start).text;
    // Whether it moved is what the clean says, not whether its history entry could be written.
    const auto& batch = state.lastCleanBatch();
    const auto& refused = state.lastCleanRefusals();
    // When no batch was created and some items were refused, the clean's notice is replaced by the
    // nothing-moved message. When nothing was refused, the clean's own notice stands.
    if (!batch && !refused.empty()) {
        notice = QuarantineError::nothingMoved().what();  // the listing below says why
    }
    if (context.json) {
        auto refusals = json::Json::array();
        for (const auto& refusal : refused) {
            refusals.push_back(refusal.toJson());
        }
        json::Json document{{"refused", refusals}};
        if (batch) {
            document["batch"] = batch->toJson();
            document["notice"] = notice;
            // The history entry is attached only when the first entry carries this batch's ID. If
            // the history could not be written, an older entry is therefore never reported as this
            // batch's entry.
            if (!state.quarantine().history().empty() &&
                state.quarantine().history().front().batchID == batch->id) {
                document["history"] = state.quarantine().history().front().toJson();
            }
        } else {
            document["error"] = notice;
        }
        printJson(document);
    } else if (batch) {
        printNotice(context, notice);
    }
    // Failure goes to standard error in both output modes. A history write failure is only a
    // warning: the exit status stays 0 because the items did move.
    if (!batch) {
        std::cerr << "kelvane-cli: " << notice << "\n";
    } else if (const auto& failure = state.historyFailure()) {
        std::fprintf(stderr, "kelvane-cli: moved, but not added to the history: %s\n",
                     failure->c_str());
    }
    if (!refused.empty() && !context.json) {
        // What stayed is part of the result: on standard output, also when nothing moved.
        std::cout << (batch ? "\n" : "") << Format::itemsStayed(std::ssize(refused), ':') << "\n";
        // The listing stops at maxSkippedLines and sums up the rest: with 25 refusals and a cap of
        // 20, it prints 20 lines, then "…and 5 more."
        for (std::size_t i = 0; i < refused.size() && i < maxSkippedLines; ++i) {
            std::cout << "  " << Format::shortPath(refused[i].path) << ": " << refused[i].reason
                      << "\n";
        }
        if (refused.size() > maxSkippedLines) {
            std::cout << "  …and " << Format::integer(std::ssize(refused) - maxSkippedLines)
                      << " more.\n";
        }
    }
    // The exit status is 0 exactly when a batch was created, whatever was refused alongside it.
    return batch ? 0 : 1;
}

// Every copy but the newest of each group shares the newest one's storage.
int shareDuplicates(const Context& context, Session& session) {
    // result() is dereferenced without a check, so this must run only after a finished duplicate
    // scan, as duplicatesCommand does.
    auto& duplicates = session.state().duplicates();
    const auto& scan = *duplicates.result();
    // The file system check comes before any copy is ticked, so an unsupported system leaves the
    // selection untouched.
    if (!duplicates.canShare()) {
        throw OperationError(
            "This file system cannot share storage between files. Move copies to the quarantine "
            "instead.");
    }
    duplicates.tickAllExtraCopies();
    const auto already = std::count_if(scan.groups.begin(), scan.groups.end(),
                                       [](const DuplicateGroup& g) { return g.sharesStorage(); });
    const auto copies = duplicates.tickedCount();
    // With nothing ticked, the notice tells apart groups that all share storage already from
    // finding no groups at all. Both cases exit 0 without asking for confirmation.
    if (copies == 0) {
        const auto text =
            already > 0 ? "Every group shares its storage already." : "No duplicates were found.";
        if (context.json) {
            printJson(json::Json{{"freed", 0}, {"notice", text}});
        } else {
            printNotice(context, text);
        }
        return 0;
    }
    requireConfirmation(context, "Share the storage of " +
                                     Format::counted(copies, "copy", "copies") + " (frees " +
                                     Format::bytes(duplicates.tickedBytes()) + ")?");
    // The returned notice kind tells whether the share ran to its end or was interrupted.
    const auto ended =
        session.runUntilFinished(Operation::shareStorage, [&] { duplicates.shareTicked(); });
    const auto& report = duplicates.lastShare();
    if (context.json) {
        auto shared = json::Json::array();
        for (const auto& path : report.shared) {
            shared.push_back(path);
        }
        auto stayed = json::Json::array();
        for (const auto& [path, reason] : report.stayed) {
            stayed.push_back(json::Json{{"path", path}, {"reason", reason}});
        }
        printJson(json::Json{{"freed", report.freed},
                             {"shared", shared},
                             {"stayed", stayed},
                             {"notice", ended.text}});
    } else {
        printNotice(context, ended.text);
        // In text mode, only copies that stayed are listed; the shared paths appear only in the
        // JSON output.
        if (!report.stayed.empty()) {
            std::cout << Format::counted(std::ssize(report.stayed), "copy stays", "copies stay")
                      << " as before:\n";
            for (std::size_t i = 0; i < report.stayed.size() && i < maxSkippedLines; ++i) {
                std::cout << "  " << Format::shortPath(report.stayed[i].first) << ": "
                          << report.stayed[i].second << "\n";
            }
        }
    }
    // An interrupted share exits 130, the usual status after SIGINT (128 + 2). Otherwise, the
    // status is 1 when no copy was shared and 0 when at least one was.
    if (ended.kind == NoticeKind::stopped) {
        return 130;
    }
    return report.shared.empty() ? 1 : 0;
}

}  // namespace

int scanCommand(Context& context) {
    // The scan takes no positional arguments.
    context.args.atMost(0);
    auto options = commandOptions();
    useCatalogue(context, options);
    for (const auto& path : context.args.values("--ignore")) {
        // Ignored paths are made absolute and must be added before the options are moved into the
        // Session.
        options.extraIgnoreList.push_back(absolutePath(path));
    }
    Session session(std::move(options));
    auto& state = session.state();
    const bool deep = context.args.flag("--deep");
    // The deep scan runs through the junk feature. Afterwards the large-file and duplicate results
    // are dereferenced as well, so a deep scan that completes must leave all three filled.
    const auto ended = runScan(context, session, deep ? Operation::deepScan : Operation::quickScan,
                               [&] { deep ? state.junk().deepScan() : state.junk().scan(false); });
    if (ended.kind == NoticeKind::stopped) {
        return stopped(context, ended.text);
    }
    const auto& notice = ended.text;
    if (context.json) {
        json::Json document;
        if (deep) {
            document = json::Json{{"junk", toJson(*state.junk().result())},
                                  {"large", toJson(*state.largeFiles().result())},
                                  {"duplicates", toJson(*state.duplicates().result())}};
            // The combined total adds junk bytes, large-file bytes and reclaimable duplicate bytes
            // with plain addition.
            document["totalBytes"] = state.junk().result()->totalBytes() +
                                     state.largeFiles().result()->totalBytes() +
                                     state.duplicates().result()->reclaimableBytes();
        } else {
            document = toJson(*state.junk().result());
        }
        document["notice"] = notice;
        printJson(document);
        return 0;
    }
    // --summary only shapes text output; in JSON mode the function has already returned.
    if (context.args.flag("--summary")) {
        printJunkSummary(*state.junk().result());
        if (deep) {
            const auto& large = *state.largeFiles().result();
            const auto& duplicates = *state.duplicates().result();
            std::cout << "Large files: "
                      << amount(large.totalBytes(), static_cast<std::int64_t>(large.items.size()))
                      << "\nDuplicates: " << Format::bytes(duplicates.reclaimableBytes())
                      << " reclaimable in "
                      << Format::counted(static_cast<std::int64_t>(duplicates.groups.size()),
                                         "group", "groups")
                      << "\n";
        }
    } else {
        printJunk(*state.junk().result());
        if (deep) {
            std::cout << "\nLarge files\n";
            printLarge(*state.largeFiles().result());
            std::cout << "\nDuplicates\n";
            printDuplicates(*state.duplicates().result());
        }
    }
    std::cout << "\n";
    printNotice(context, notice);
    return 0;
}

int largeCommand(Context& context) {
    context.args.atMost(0);
    auto options = commandOptions();
    options.largeOlderThanDays =
        static_cast<int>(context.args.number("--older-than-days", 0, 0, 36'500));
    options.largeFileLimit = context.args.number("--file-limit", 400'000, 1, 1'000'000'000);
    options.largeResultLimit =
        static_cast<int>(context.args.number("--result-limit", 2'000, 1, 1'000'000));
    // A default of -1 marks "not given": the feature keeps its own minimum unless the flag sets
    // one.
    const auto minMB =
        context.args.number("--min-mb", -1, minimumSizeMBRange.min, minimumSizeMBRange.max);
    Session session(std::move(options));
    auto& state = session.state();
    // --root falls back to the feature's current root. Either way, the value must name an existing
    // folder, or the command fails before scanning.
    state.largeFiles().setRoot(
        existingFolder(context.args.value("--root").value_or(state.largeFiles().root())));
    if (minMB >= 0) {
        state.largeFiles().setMinMB(static_cast<int>(minMB));
    }
    const auto ended =
        runScan(context, session, Operation::largeScan, [&] { state.largeFiles().scan(); });
    if (ended.kind == NoticeKind::stopped) {
        return stopped(context, ended.text);
    }
    const auto& notice = ended.text;
    if (context.json) {
        auto document = toJson(*state.largeFiles().result());
        document["notice"] = notice;
        printJson(document);
        return 0;
    }
    printLarge(*state.largeFiles().result());
    printNotice(context, notice);
    return 0;
}

int duplicatesCommand(Context& context) {
    context.args.atMost(0);
    auto options = commandOptions();
    options.duplicateFileLimit = context.args.number("--file-limit", 120'000, 1, 1'000'000'000);
    const auto minMB =
        context.args.number("--min-mb", -1, minimumSizeMBRange.min, minimumSizeMBRange.max);
    Session session(std::move(options));
    auto& state = session.state();
    state.duplicates().setRoot(
        existingFolder(context.args.value("--root").value_or(state.duplicates().root())));
    if (minMB >= 0) {
        state.duplicates().setMinMB(static_cast<int>(minMB));
    }
    const auto ended =
        runScan(context, session, Operation::duplicateScan, [&] { state.duplicates().scan(); });
    if (ended.kind == NoticeKind::stopped) {
        return stopped(context, ended.text);
    }
    const auto& notice = ended.text;
    // With --share, sharing replaces the listing, and the exit status comes from the share.
    if (context.args.flag("--share")) {
        return shareDuplicates(context, session);
    }
    if (context.json) {
        auto document = toJson(*state.duplicates().result());
        document["notice"] = notice;
        printJson(document);
        return 0;
    }
    printDuplicates(*state.duplicates().result());
    printNotice(context, notice);
    return 0;
}

int mapCommand(Context& context) {
    // At most one positional folder is accepted. Without one, the home folder is used without
    // going through existingFolder.
    context.args.atMost(1);
    const auto folder = context.args.positional().empty()
                            ? AppPaths::home()
                            : existingFolder(context.args.positional()[0]);
    const DiskMapBuilder builder{
        static_cast<int>(context.args.number("--max-children", 60, 1, 100'000))};
    // An empty result from the builder means the path could not be mapped as a folder.
    const auto node = builder.node(folder);
    if (!node) {
        throw OperationError(Format::shortPath(folder) + " is not a folder.");
    }
    if (context.json) {
        printJson(toJson(*node));
        return 0;
    }
    std::cout << Format::shortPath(node->path) << " — " << Format::bytes(node->size) << "\n";
    Table table({true, true, false});
    for (const auto& child : node->children) {
        // The share is a fraction of the parent's size, or 0 when the parent is empty, which
        // avoids dividing by zero: a 250 MB child of a 1 GB folder gives 0.25.
        const double share =
            node->size > 0 ? static_cast<double>(child.size) / static_cast<double>(node->size) : 0;
        // Mount points get a row but no size or share, since their contents belong to another file
        // system.
        if (child.isMountPoint) {
            table.add({"not measured", "", child.name + "/ (another file system)"});
            continue;
        }
        table.add({Format::bytes(child.size), Format::percent(share),
                   child.name + (child.isDirectory ? "/" : "")});
    }
    table.print(std::cout, "  ");
    // isCapped means the children were cut to the --max-children limit; the count shown is the
    // number actually kept.
    if (node->isCapped) {
        std::cout << "  (only the largest " << node->children.size() << " are shown)\n";
    }
    printUnreadable(node->unreadableFolders);
    return 0;
}

int cleanCommand(Context& context) {
    context.args.atMost(0);
    auto options = commandOptions();
    useCatalogue(context, options);
    // Every --rule ID is checked against the catalogue in use, the custom one or the bundled one,
    // before the session starts. An unknown ID is a usage error.
    const auto chosen = context.args.values("--rule");
    const auto catalogue = options.rules ? *options.rules : RuleCatalogue::bundled();
    for (const auto& id : chosen) {
        if (!RuleCatalogue::rule(id, catalogue)) {
            throw UsageError("--rule: no rule with the ID '" + id + "'");
        }
    }
    if (!chosen.empty()) {
        // Saving is turned off so the one-off rule choice below does not replace the stored
        // settings.
        options.saveSettings = false;  // the choice is for this clean only
    }
    Session session(std::move(options));
    auto& state = session.state();
    if (!chosen.empty()) {
        // The enabled rules become exactly the chosen IDs for this session's scan.
        state.updateSettings([&](AppSettings& settings) {
            settings.enabledRuleIDs = {chosen.begin(), chosen.end()};
        });
    }
    const auto ended =
        runScan(context, session, Operation::quickScan, [&] { state.junk().scan(false); });
    if (ended.kind == NoticeKind::stopped) {
        return stopped(context, ended.text);
    }
    const auto& notice = ended.text;
    // The items are flattened from all rule results. The same vector sets the confirmation figure
    // and is what the clean receives.
    const auto items = state.junk().result()->allItems();
    // When nothing was found, the notice is printed and the command exits 0 without asking for
    // confirmation.
    if (items.empty()) {
        if (context.json) {
            printJson(json::Json{{"notice", notice}});
        } else {
            printNotice(context, notice);
        }
        return 0;
    }
    return moveIntoQuarantine(context, session, items, [&] { state.junk().clean(items); });
}

int moveCommand(Context& context) {
    if (context.args.positional().empty()) {
        throw UsageError("missing PATH");
    }
    std::vector<ScanItem> items;
    // Each path is made absolute and must exist. The first missing path fails the whole command
    // before anything is confirmed or moved.
    for (const auto& given : context.args.positional()) {
        const auto path = absolutePath(given);
        const auto values = platform::entryValues(path, false);
        if (!values) {
            throw OperationError("There is no file or folder at " + Format::shortPath(path) + ".");
        }
        ScanItem item;
        item.path = path;
        // A folder's size is measured by walking it with FileTools::allocatedSize, while a file
        // uses the allocated size read with its entry.
        item.size = values->isDirectory() ? FileTools::allocatedSize(path) : values->allocatedSize;
        item.modified = values->modified;
        // Hand-picked paths are filed under the large-files rule ID, and the batch note defaults
        // to "Large files" unless --note is given.
        item.ruleID = largeFilesRuleID;
        item.kind = values->isDirectory() ? ScanItem::Kind::folder : ScanItem::Kind::file;
        item.remember(*values);
        items.push_back(std::move(item));
    }
    // The session is created only after every path is checked, using the default command options.
    Session session(commandOptions());
    const auto note = context.args.value("--note").value_or("Large files");
    return moveIntoQuarantine(context, session, items, [&] { session.state().clean(items, note); });
}

}  // namespace kelvane::cli
