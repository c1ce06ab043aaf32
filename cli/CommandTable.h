#pragma once

// kelvane-cli's commands, their words and their options, in one table. The parser, --help and
// the shell completions are all made from it, so none of them can offer what the program
// refuses or miss what it takes.

#include <string>
#include <string_view>
#include <vector>

#include "Cli.h"
#include "CommandLine.h"

namespace kelvane::cli {

// What a value is, so that completion can offer the right things.
enum class ValueKind {
    none,    // a literal word, or an option without a value
    text,    // anything: nothing to offer
    file,    // an existing file
    folder,  // an existing folder
    path,    // a file or folder
    choice,  // one of `choices`
};

struct Option {
    std::string name{};  // "--root"
    ValueKind value = ValueKind::none;
    std::string placeholder{};  // "DIR"
    std::string help{};
    bool repeats = false;
    std::vector<std::string> choices{};
};

// One positional word of a command: a literal ("list") when `value` is none, else a value
// named by `text` ("BATCH").
struct Word {
    std::string text{};
    ValueKind value = ValueKind::none;
    std::vector<std::string> choices{};
    bool repeats = false;  // PATH...: every later word is one too
};

struct CommandInfo {
    std::string name;
    std::string synopsis;
    std::string summary;  // one line, for menus of completions
    std::string help;
    std::vector<Option> options;  // the command's own; the common ones come with every command
    // Each way of giving the positional words; optional trailing words make a form of their own.
    std::vector<std::vector<Word>> forms;
    int (*run)(Context&) = nullptr;
};

// --json, --quiet, --help.
const std::vector<Option>& commonOptions();
const std::vector<CommandInfo>& commandTable();
// The command's own options and the common ones, in the table's order.
std::vector<Option> optionsOf(const CommandInfo& command);
OptionSpec optionSpecOf(const CommandInfo& command);
// "Usage: …", the help and every option with what it does.
std::string helpText(const CommandInfo& command);
std::string overviewText();
std::string versionText();

// The completion script for "bash", "zsh" or "fish"; throws UsageError for another shell.
std::string completionScript(std::string_view shell);
int completionCommand(Context& context);

}  // namespace kelvane::cli
