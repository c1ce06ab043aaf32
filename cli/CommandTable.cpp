/*
 * Describes every kelvane-cli command once: its name, synopsis, one-line summary, help, its own
 * options, each allowed form of its positional words, and the function that runs it, plus the
 * options every command shares. optionSpecOf turns an entry into the flag and valued sets the
 * parser checks against, helpText and overviewText render --help from it, and the completion
 * generator reads the same entries. An option or word added here therefore reaches parsing, help
 * and completion together.
 */
#include "CommandTable.h"

#include <algorithm>

#include "Commands.h"

namespace kelvane::cli {

namespace {

using K = ValueKind;

// With no value kind, the option stays ValueKind::none, which optionSpecOf files as a flag.
Option flag(std::string name, std::string help) {
    return {.name = std::move(name), .help = std::move(help)};
}

// repeats only describes the option; the parser accepts any valued option more than once and keeps
// every value.
Option valued(std::string name, K kind, std::string placeholder, std::string help,
              bool repeats = false) {
    return {.name = std::move(name),
            .value = kind,
            .placeholder = std::move(placeholder),
            .help = std::move(help),
            .repeats = repeats};
}

Word literal(std::string text) {
    return {.text = std::move(text)};
}

// Aggregate order is text, value kind, choices; repeats stays false, so a repeating word is
// written out as a full Word, as for move's PATH.
Word value(std::string name, K kind, std::vector<std::string> choices = {}) {
    return {std::move(name), kind, std::move(choices)};
}

// Options used by several commands are kept as shared constants, so each command lists the same
// name and help text.
const Option yes = flag("--yes", "Move, delete, uninstall or share without asking.");
const Option rulesFile = valued("--rules", K::file, "FILE",
                                "Use the rule catalogue in FILE instead of the built-in one.");
const Option root = valued("--root", K::folder, "DIR", "The folder to search.");
// Marked as text, so completion offers nothing for it.
const Option minMB = valued("--min-mb", K::text, "N",
                            "Only files of at least N megabytes (1 MB = 1,000,000 bytes).");
const Option fileLimit =
    valued("--file-limit", K::text, "N", "Check at most N entries (1 to 10,000,000).");

// "rule:" is offered as a literal prefix; the rule ID is typed after it, as in "rule:ID".
const std::vector<std::string> settingKeys{
    "retentionDays", "minLargeFileMB",         "minDuplicateMB", "largeFileRoot",
    "duplicateRoot", "hasCompletedOnboarding", "rule:"};
// Numbers and day names are both accepted; the settings help says 1 is Sunday.
const std::vector<std::string> weekdays{"1",         "2",        "3",      "4",       "5",
                                        "6",         "7",        "sunday", "monday",  "tuesday",
                                        "wednesday", "thursday", "friday", "saturday"};

}  // namespace

const std::vector<Option>& commonOptions() {
    // Built on first call and handed out by reference, so every caller sees the same list.
    static const std::vector<Option> list{
        flag("--json", "Print one JSON document on standard output instead of text."),
        flag("--quiet", "Show no progress on standard error."),
        flag("--help", "Print the command's help and exit."),
    };
    return list;
}

const std::vector<CommandInfo>& commandTable() {
    // An entry whose forms are {{}} takes no positional words; optional trailing words are
    // separate forms, as map's {{}, {DIR}} shows. The order of entries is the order in the
    // overview and in the completions.
    static const std::vector<CommandInfo> list{
        {"rules",
         "rules [--rules FILE]",
         "List the rule catalogue",
         "Lists the rule catalogue (or the catalogue in FILE) by group, with each rule's safety,\n"
         "age limit and whether the settings have it on.",
         {rulesFile},
         {{}},
         rulesCommand},
        {"scan",
         "scan [--deep] [--summary] [--rules FILE] [--ignore PATH]...",
         "Scan for junk without moving anything",
         "A quick scan of the enabled rules, or with --deep the deep scan: every enabled rule\n"
         "without age limits, then large files and duplicates across the home folder. Prints\n"
         "each rule's items largest first, the totals and the notice; with --summary only the\n"
         "size and count of each group and the total. Ctrl-C stops the scan; a second Ctrl-C\n"
         "quits at once.",
         {flag("--deep", "Run the deep scan."),
          flag("--summary", "Print only each group's size and count, and the total."), rulesFile,
          valued("--ignore", K::folder, "PATH", "Skip this folder, for this scan only.", true)},
         {{}},
         scanCommand},
        {"large",
         "large [--root DIR] [--min-mb N] [--older-than-days N] [--file-limit N] "
         "[--result-limit N]",
         "Find the largest files",
         "The largest files under DIR (default: the settings' large-file folder) of at least N\n"
         "megabytes, within a budget of entries checked and results kept.",
         {root, minMB,
          valued("--older-than-days", K::text, "N", "Only files not changed for N days."),
          fileLimit, valued("--result-limit", K::text, "N", "Keep at most the N largest files.")},
         {{}},
         largeCommand},
        {"duplicates",
         "duplicates [--root DIR] [--min-mb N] [--file-limit N] [--share [--yes]]",
         "Find byte-identical files",
         "Groups of byte-identical files under DIR, each with its hash, size and files newest\n"
         "first, then the counters. With --share, every copy but the newest of each group is\n"
         "made to share the newest one's storage: all copies stay where they are, and the\n"
         "kernel compares the bytes itself (btrfs, XFS with reflink, bcachefs).",
         {root, minMB, fileLimit,
          flag("--share", "Share the storage of each group's copies instead of listing them."),
          yes},
         {{}},
         duplicatesCommand},
        {"map",
         "map [DIR] [--max-children N]",
         "Show where the space in a folder goes",
         "One level of the disk map: the children of DIR (default: the home folder) with the\n"
         "space each takes, largest first.",
         {valued("--max-children", K::text, "N", "Show at most N children.")},
         {{}, {value("DIR", K::folder)}},
         mapCommand},
        {"clean",
         "clean [--rule ID]... [--rules FILE] [--yes]",
         "Scan and move the junk found into the quarantine",
         "A quick scan, then moves what it found into a new quarantine batch and records the\n"
         "clean in the history. --rule limits both to the given rules. Asks first on a\n"
         "terminal; elsewhere it needs --yes.",
         {valued("--rule", K::text, "ID", "Clean only this rule (see kelvane-cli rules).", true),
          rulesFile, yes},
         {{}},
         cleanCommand},
        {"move",
         "move PATH... [--note TEXT] [--yes]",
         "Move files or folders into the quarantine",
         "Moves the given files or folders into a new quarantine batch (note \"Large files\"\n"
         "unless given). Protected and ignored places are refused. Asks first on a terminal;\n"
         "elsewhere it needs --yes.",
         {valued("--note", K::text, "TEXT", "The batch's note."), yes},
         {{Word{.text = "PATH", .value = K::path, .repeats = true}}},
         moveCommand},
        {"quarantine",
         "quarantine [list [BATCH]] | restore BATCH | delete BATCH [--yes] | purge",
         "List, restore or delete quarantine batches",
         "Lists the quarantine batches (or the items of one), puts a batch back, deletes one\n"
         "for good or removes the expired ones. BATCH is a batch ID or its first characters.\n"
         "Expired batches are also removed whenever Kelvane or kelvane-cli starts.",
         {yes},
         {{},
          {literal("list")},
          {literal("list"), value("BATCH", K::text)},
          {literal("restore"), value("BATCH", K::text)},
          {literal("delete"), value("BATCH", K::text)},
          {literal("purge")}},
         quarantineCommand},
        {"history",
         "history",
         "Show the cleaning history",
         "The cleaning history, newest first.",
         {},
         {{}},
         historyCommand},
        {"startup",
         "startup [list] | enable LABEL | disable LABEL",
         "List or switch login items",
         "Lists the login items, or switches one on or off (it takes effect at the next\n"
         "sign-in).",
         {},
         {{},
          {literal("list")},
          {literal("enable"), value("LABEL", K::text)},
          {literal("disable"), value("LABEL", K::text)}},
         startupCommand},
        {"apps",
         "apps [list] [--root DIR]... | leftovers APP | uninstall APP [--yes]",
         "List, inspect or uninstall applications",
         "Lists installed applications, the support files one leaves behind, or uninstalls one:\n"
         "the application goes to the Trash and its leftovers into quarantine. APP is the\n"
         "application's path or its identifier.",
         {valued("--root", K::folder, "DIR", "Look for applications in DIR too.", true), yes},
         {{},
          {literal("list")},
          {literal("leftovers"), value("APP", K::path)},
          {literal("uninstall"), value("APP", K::path)}},
         appsCommand},
        {"settings",
         "settings [show] | set KEY VALUE | ignore add PATH | ignore remove PATH | schedule MODE "
         "[HH:MM] [WEEKDAY]",
         "Show or change the settings",
         "Shows or changes the settings. KEY is retentionDays, minLargeFileMB, minDuplicateMB,\n"
         "largeFileRoot, duplicateRoot, hasCompletedOnboarding or rule:ID (on or off). MODE is\n"
         "manual, daily or weekly; WEEKDAY is 1 (Sunday) to 7 or a day's name.",
         {},
         {{},
          {literal("show")},
          {literal("set"), value("KEY", K::choice, settingKeys), value("VALUE", K::text)},
          {literal("ignore"), literal("add"), value("PATH", K::path)},
          {literal("ignore"), literal("remove"), value("PATH", K::path)},
          {literal("schedule"), value("MODE", K::choice, {"manual", "daily", "weekly"}),
           value("HH:MM", K::text), value("WEEKDAY", K::choice, weekdays)}},
         settingsCommand},
        {"completion",
         "completion SHELL",
         "Print the shell completion script",
         "Prints the completion script for SHELL: bash, zsh or fish. The installed package\n"
         "already puts each where its shell looks.",
         {},
         {{value("SHELL", K::choice, {"bash", "zsh", "fish"})}},
         completionCommand},
    };
    return list;
}

std::vector<Option> optionsOf(const CommandInfo& command) {
    // The command's own options come first and the common ones after, so --help lists --json,
    // --quiet and --help last.
    auto all = command.options;
    all.insert(all.end(), commonOptions().begin(), commonOptions().end());
    return all;
}

OptionSpec optionSpecOf(const CommandInfo& command) {
    OptionSpec known;
    for (const auto& option : optionsOf(command)) {
        (option.value == K::none ? known.flags : known.valued).insert(option.name);
    }
    return known;
}

std::string helpText(const CommandInfo& command) {
    // Usage line, a blank line, the help paragraph, another blank line, then the option list.
    std::string text = "Usage: kelvane-cli " + command.synopsis + "\n\n" + command.help + "\n\n";
    text += "Options:\n";
    for (const auto& option : optionsOf(command)) {
        auto left =
            "  " + option.name + (option.placeholder.empty() ? "" : " " + option.placeholder);
        // The name column is padded to 26 characters, or to two spaces past a longer name: "
        // --root DIR" (12 characters) is padded to 26, while a 30-character entry gets 32.
        left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
        text += left + option.help + "\n";
    }
    return text;
}

std::string overviewText() {
    std::string text =
        "Usage: kelvane-cli COMMAND [OPTIONS]\n"
        "       kelvane-cli --help | --version\n\n"
        "Frees disk space without deleting anything straight away: everything removed goes\n"
        "into a restorable quarantine shared with the Kelvane application.\n\nCommands:\n";
    for (const auto& command : commandTable()) {
        // Synopses appear in table order.
        text += "  " + command.synopsis + "\n";
    }
    text +=
        "\nEvery command takes --json (one JSON document on standard output), --quiet (no\n"
        "progress display) and --help (its options, each with what it does).\n"
        "Exit status: 0 on success, 1 when the operation failed, 2 for a usage error, 130 when\n"
        "interrupted.\n";
    return text;
}

std::string versionText() {
    // KELVANE_VERSION is joined as a C string, so it has to expand to a string when this file is
    // compiled.
    return std::string("kelvane-cli ") + KELVANE_VERSION + "\n";
}

}  // namespace kelvane::cli
