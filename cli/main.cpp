// kelvane-cli: Kelvane's operations from a terminal and from scripts. It shares the settings,
// schedule, history and quarantine with the application and runs the application
// controller's own flows on a Qt Core event loop.

#include <QCoreApplication>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "CommandTable.h"

using namespace kelvane::cli;

// Runs the command-line tool: the first word picks an entry from commandTable, the rest is parsed
// against that command's option spec, and the command's run function does the work. Help and
// version requests are answered before any lookup. The QCoreApplication is made first, before any
// command runs. The exit status is what run returns, 2 for a missing or unknown command or a
// UsageError, and 1 for any other exception.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // argv[0] is skipped, so words[0] is the command name.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::cerr << overviewText();
        return 2;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << overviewText();
        return 0;
    }
    if (words[0] == "--version") {
        std::cout << versionText();
        return 0;
    }
    const auto& list = commandTable();
    const auto command = std::find_if(list.begin(), list.end(),
                                      [&](const CommandInfo& c) { return c.name == words[0]; });
    if (command == list.end()) {
        std::cerr << "kelvane-cli: unknown command '" << words[0] << "'\n\n" << overviewText();
        return 2;
    }
    // context lives outside the try so the handlers can read json, which is set only after parsing
    // succeeds.
    Context context;
    try {
        context.args = Arguments::parse({words.begin() + 1, words.end()}, optionSpecOf(*command));
        if (context.args.flag("--help")) {
            std::cout << helpText(*command);
            return 0;
        }
        context.json = context.args.flag("--json");
        context.quiet = context.args.flag("--quiet");
        context.yes = context.args.flag("--yes");
        return command->run(context);
    } catch (const UsageError& error) {
        std::cerr << "kelvane-cli " << command->name << ": " << error.what() << "\n"
                  << "Usage: kelvane-cli " << command->synopsis << "\n";
        return 2;
    } catch (const std::exception& error) {
        // In JSON mode the error is also printed as a JSON object on standard output, besides the
        // message on standard error.
        if (context.json) {
            printJson(kelvane::json::Json{{"error", error.what()}});
        }
        std::cerr << "kelvane-cli " << command->name << ": " << error.what() << "\n";
        return 1;
    }
}
