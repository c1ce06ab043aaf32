// The shell completions, made from the command table: what each position of each command takes.

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "CommandTable.h"

namespace kelvane::cli {

namespace {

// What may come at one place: after `before` positional words of which the literal ones must
// be as given ("" for a value), or, with `orMore`, after at least that many.
struct Place {
    // One entry per positional word before this place: a literal's text must match, and "" stands
    // for a value and matches any word.
    std::vector<std::string> before{};
    // Set for the extra place a repeating word adds: the check becomes "at least this many words
    // before".
    bool orMore = false;
    std::set<std::string> words{};  // literals and choices to offer
    bool files = false;
    bool folders = false;

    // Places from different forms merge when their words before and orMore agree, so a shared
    // prefix offers the union: quarantine's first place offers list, restore, delete and purge
    // together.
    bool sameSpot(const Place& other) const {
        return before == other.before && orMore == other.orMore;
    }
};

void offer(Place& place, const Word& word) {
    // A text value offers nothing, so a place may stay empty; placeChecks and fish skip such
    // places.
    switch (word.value) {
        case ValueKind::none:
            place.words.insert(word.text);
            break;
        case ValueKind::choice:
            place.words.insert(word.choices.begin(), word.choices.end());
            break;
        case ValueKind::file:
        // A path offers files; file completion in these shells also offers folders.
        case ValueKind::path:
            place.files = true;
            break;
        case ValueKind::folder:
            place.folders = true;
            break;
        case ValueKind::text:
            break;
    }
}

std::vector<Place> placesOf(const CommandInfo& command) {
    std::vector<Place> places;
    auto add = [&](Place place, const Word& word) {
        const auto same = std::find_if(places.begin(), places.end(),
                                       [&](const Place& p) { return p.sameSpot(place); });
        // emplace_back returns a reference to the new element, so the word is offered into the
        // merged place or the new one alike.
        auto& into = same != places.end() ? *same : places.emplace_back(std::move(place));
        offer(into, word);
    };
    for (const auto& form : command.forms) {
        std::vector<std::string> before;
        for (const auto& word : form) {
            add(Place{.before = before}, word);
            // A repeating word also makes a place with one more wildcard before it and orMore set:
            // for move PATH... this gives the places "no words before" and "at least one word
            // before", both offering files.
            if (word.repeats) {
                auto more = before;
                more.push_back("");
                add(Place{.before = more, .orMore = true}, word);
            }
            // Recorded for the words that follow: literals by their text, values as the wildcard
            // "".
            before.push_back(word.value == ValueKind::none ? word.text : "");
        }
    }
    return places;
}

std::string joined(const std::set<std::string>& words) {
    // The set is sorted and holds no duplicates, so the offered list is deterministic.
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// With valuedOnly, the result is the list of options whose next word is their value, which the
// scripts skip when counting positional words.
std::string optionNames(const CommandInfo& command, bool valuedOnly) {
    std::string text;
    for (const auto& option : optionsOf(command)) {
        if (!valuedOnly || option.value != ValueKind::none) {
            text += (text.empty() ? "" : " ") + option.name;
        }
    }
    return text;
}

// Single quotes for a shell word (the help texts hold no quote of their own, but may).
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // Each ' becomes '\'': close the quote, add an escaped quote, open again, so "it's"
        // becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// How one shell offers words, files and folders, and counts positional words.
struct Dialect {
    std::string folders;
    std::string files;
    std::string wordsBefore;  // then the words, then wordsAfter
    std::string wordsAfter;
    // The first index in pos: bash arrays start at 0 and zsh arrays at 1.
    int firstPosition = 0;    // the index of the first positional word
    // zsh sets offered so it can fall back to options afterwards; bash leaves it empty and checks
    // whether COMPREPLY is empty instead.
    std::string offeredMark;  // a line that records that something was offered
};

std::string offerWords(const Dialect& shell, const std::string& words) {
    return shell.wordsBefore + words + shell.wordsAfter;
}

// The `case $prev in` lines: what follows an option that takes a value.
std::string valueCases(const CommandInfo& command, const Dialect& shell) {
    std::string text = "            case $prev in\n";
    for (const auto& option : optionsOf(command)) {
        // Flags take no value, so there is no case for them.
        if (option.value == ValueKind::none) {
            continue;
        }
        text += "                " + option.name + ") ";
        if (option.value == ValueKind::folder) {
            text += shell.folders + "; ";
        } else if (option.value == ValueKind::file || option.value == ValueKind::path) {
            text += shell.files + "; ";
        } else if (option.value == ValueKind::choice) {
            text +=
                offerWords(shell, joined({option.choices.begin(), option.choices.end()})) + "; ";
        }
        // Every valued option ends with return, so the word after it is never completed as a
        // positional word; a text option offers nothing and only returns.
        text += "return ;;\n";
    }
    return text + "            esac\n";
}

// One `if` per place of the command's positional words: what may come there.
std::string placeChecks(const CommandInfo& command, const Dialect& shell) {
    std::string text;
    for (const auto& place : placesOf(command)) {
        // Places with nothing to offer, such as BATCH, get no check.
        if (place.words.empty() && !place.files && !place.folders) {
            continue;
        }
        const auto count = place.before.size();
        // For bash, settings' "ignore add PATH" gives: if ((n == 2)) && [[ ${pos[0]} == ignore ]]
        // && [[ ${pos[1]} == add ]]; then, and in zsh the indices are shifted by one.
        text += "            if ((n " + std::string(place.orMore ? ">=" : "==") + " " +
                std::to_string(count) + "))";
        for (std::size_t i = 0; i < count; ++i) {
            if (!place.before[i].empty()) {
                text += " && [[ ${pos[" + std::to_string(i + shell.firstPosition) +
                        "]} == " + place.before[i] + " ]]";
            }
        }
        text += "; then\n";
        if (!shell.offeredMark.empty()) {
            text += "                " + shell.offeredMark + "\n";
        }
        if (!place.words.empty()) {
            text += "                " + offerWords(shell, joined(place.words)) + "\n";
        }
        // A place that offers both files and folders uses file completion, which already includes
        // folders.
        if (place.folders && !place.files) {
            text += "                " + shell.folders + "\n";
        } else if (place.files) {
            text += "                " + shell.files + "\n";
        }
        text += "            fi\n";
    }
    return text;
}

// The positional words typed so far, options and their values left out, into `pos` and
// their count into `n`: the same loop in bash and zsh, from word `first` up to `current`.
std::string positionalWords(const std::string& first, const std::string& current) {
    // The valued list is stored with a space at each end, so the pattern *" word "* only matches
    // whole option names; a word that starts with "-" counts as an option, and the word after a
    // valued option is skipped as its value.
    return "    # The positional words so far: options and their values left out.\n"
           "    local -a pos=()\n"
           "    local i skip=0\n"
           "    for ((i = " +
           first + "; i < " + current +
           "; i++)); do\n"
           "        if ((skip)); then\n"
           "            skip=0\n"
           "        elif [[ $valued == *\" ${words[i]} \"* ]]; then\n"
           "            skip=1\n"
           "        elif [[ ${words[i]} != -* ]]; then\n"
           "            pos+=(\"${words[i]}\")\n"
           "        fi\n"
           "    done\n"
           "    local n=${#pos[@]}\n";
}

// Every command's place checks, as the branches of `case $command in`.
std::string placeCases(const Dialect& shell) {
    std::string text;
    // A command whose places are all empty still gets a branch, made of just ";;".
    for (const auto& command : commandTable()) {
        text +=
            "        " + command.name + ")\n" + placeChecks(command, shell) + "            ;;\n";
    }
    return text;
}

// The bash helper falls back to compgen when bash-completion's _filedir is missing.
const Dialect bashDialect{.folders = "_kelvane_cli_files -d",
                          .files = "_kelvane_cli_files",
                          .wordsBefore = "COMPREPLY+=($(compgen -W \"",
                          .wordsAfter = "\" -- \"$cur\"))",
                          .firstPosition = 0,
                          .offeredMark = ""};
// zsh's _files -/ offers only directories.
const Dialect zshDialect{.folders = "_files -/",
                         .files = "_files",
                         .wordsBefore = "compadd -- ",
                         .wordsAfter = "",
                         .firstPosition = 1,
                         .offeredMark = "offered=1"};

std::string bash() {
    std::ostringstream out;
    std::string commands;
    for (const auto& command : commandTable()) {
        // Each name is followed by a space; the list ends up inside compgen -W, together with
        // --help and --version.
        commands += command.name + " ";
    }
    // cword 1 is the command word itself, so only command names and --help and --version are
    // offered there.
    out << R"(# bash completion for kelvane-cli, made by "kelvane-cli completion bash".
_kelvane_cli_files() {
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
    else
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        if [[ $1 == -d ]]; then
            COMPREPLY+=($(compgen -d -- "$cur"))
        else
            COMPREPLY+=($(compgen -f -- "$cur"))
        fi
    fi
}
_kelvane_cli() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n : || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    fi
    COMPREPLY=()
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W ")"
        << commands << R"(--help --version" -- "$cur"))
        return
    fi
    local command=${words[1]} options="" valued=""
    case $command in
)";
    for (const auto& command : commandTable()) {
        // For each command, options holds every option name for "-" completion, and valued holds
        // the space-padded list read by the positional loop and the value cases.
        out << "        " << command.name << ")\n"
            << "            options=\"" << optionNames(command, false) << "\"\n"
            << "            valued=\" " << optionNames(command, true) << " \"\n"
            << valueCases(command, bashDialect) << "            ;;\n";
    }
    // An unknown command offers nothing at all; in bash the positional count starts at word 2,
    // after the program and the command.
    out << R"(        *) return ;;
    esac
)" << positionalWords("2", "cword")
        << R"(    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
)";
    out << placeCases(bashDialect);
    // When nothing positional matched and nothing is typed yet, the command's options are offered
    // instead.
    out << R"(    esac
    # Nothing more to name here: what the command takes next is an option.
    if ((${#COMPREPLY[@]} == 0)) && [[ -z $cur ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
    if declare -F __ltrim_colon_completions >/dev/null; then
        __ltrim_colon_completions "$cur"
    fi
}
complete -F _kelvane_cli kelvane-cli
)";
    return out.str();
}

std::string zshDescribed(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text;
    for (const auto& [word, help] : items) {
        std::string escaped;
        for (const char c : word) {
            // _describe splits each entry at its first unescaped colon into word and description,
            // so colons in the word are escaped; the help after the separator may hold colons.
            escaped += c == ':' ? std::string("\\:") : std::string(1, c);
        }
        text += " " + quoted(escaped + ":" + help);
    }
    return text;
}

std::string zsh() {
    std::ostringstream out;
    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& command : commandTable()) {
        commands.emplace_back(command.name, command.summary);
    }
    // zsh's words array starts at 1 with the program, so CURRENT == 2 is the command position and
    // the positional count starts at word 3.
    out << "#compdef kelvane-cli\n"
        << "# zsh completion for kelvane-cli, made by \"kelvane-cli completion zsh\".\n"
        << "_kelvane_cli() {\n"
        << "    local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
        << "    if (( CURRENT == 2 )); then\n"
        << "        local -a commands=(" << zshDescribed(commands) << ")\n"
        << "        _describe -t commands 'kelvane-cli command' commands\n"
        << "        compadd -- --help --version\n"
        << "        return\n"
        << "    fi\n"
        << "    local command=${words[2]} valued=\"\"\n"
        << "    local -a options\n"
        << "    case $command in\n";
    for (const auto& command : commandTable()) {
        std::vector<std::pair<std::string, std::string>> options;
        for (const auto& option : optionsOf(command)) {
            options.emplace_back(option.name, option.help);
        }
        out << "        " << command.name << ")\n"
            << "            options=(" << zshDescribed(options) << ")\n"
            << "            valued=\" " << optionNames(command, true) << " \"\n"
            << valueCases(command, zshDialect) << "            ;;\n";
    }
    // An unknown command returns 1, which tells zsh that nothing was completed.
    out << R"(        *) return 1 ;;
    esac
)" << positionalWords("3", "CURRENT")
        << R"(    if [[ $cur == -* ]]; then
        _describe -t options option options
        return
    fi
    local offered=0
    case $command in
)";
    out << placeCases(zshDialect);
    out << R"(    esac
    (( offered )) || _describe -t options option options
}
_kelvane_cli "$@"
)";
    return out.str();
}

std::string fish() {
    std::ostringstream out;
    out << R"(# fish completion for kelvane-cli, made by "kelvane-cli completion fish".
function __kelvane_cli_valued
    switch $argv[1]
)";
    // Prints the valued option names of the command given to it; a command without valued options
    // has no case, so it prints nothing.
    for (const auto& command : commandTable()) {
        const auto names = optionNames(command, true);
        if (!names.empty()) {
            out << "        case " << command.name << "\n"
                << "            printf '%s\\n' " << names << "\n";
        }
    }
    // complete -f turns off fish's default file completion; files are offered only where -F asks
    // for them.
    out << R"(    end
end
# __kelvane_cli_at COMMAND N MORE WORD...: the command line so far is COMMAND with N positional
# words (at least N when MORE is 1), each WORD that is not "*" at its place.
function __kelvane_cli_at
    set -l words (commandline -opc)
    test (count $words) -ge 2; or return 1
    test "$words[2]" = "$argv[1]"; or return 1
    set -l valued (__kelvane_cli_valued $argv[1])
    set -l pos
    set -l skip 0
    for word in $words[3..-1]
        if test $skip = 1
            set skip 0
        else if contains -- $word $valued
            set skip 1
        else if not string match -q -- '-*' $word
            set -a pos $word
        end
    end
    if test "$argv[3]" = 1
        test (count $pos) -ge $argv[2]; or return 1
    else
        test (count $pos) -eq $argv[2]; or return 1
    end
    for i in (seq 1 $argv[2])
        set -l want $argv[(math $i + 3)]
        if test "$want" != "*"; and test "$want" != "$pos[$i]"
            return 1
        end
    end
    return 0
end
complete -c kelvane-cli -f
complete -c kelvane-cli -n __fish_use_subcommand -l help -d 'Print the commands and exit'
complete -c kelvane-cli -n __fish_use_subcommand -l version -d 'Print the version and exit'
)";
    for (const auto& command : commandTable()) {
        // Command names with their summaries, offered only while no command has been typed yet.
        out << "complete -c kelvane-cli -n __fish_use_subcommand -a " << command.name << " -d "
            << quoted(command.summary) << "\n";
    }
    for (const auto& command : commandTable()) {
        const auto when = quoted("__fish_seen_subcommand_from " + command.name);
        for (const auto& option : optionsOf(command)) {
            // fish's -l takes the long name without its leading "--", which every option in the
            // table has.
            out << "complete -c kelvane-cli -n " << when << " -l " << option.name.substr(2);
            switch (option.value) {
                case ValueKind::none:
                    break;
                case ValueKind::file:
                case ValueKind::path:
                    // -r needs a value and -F offers files again despite the global -f; -x needs a
                    // value and offers no files, so only the given arguments are offered.
                    out << " -r -F";
                    break;
                case ValueKind::folder:
                    out << " -x -a '(__fish_complete_directories)'";
                    break;
                case ValueKind::choice:
                    out << " -x -a "
                        << quoted(joined({option.choices.begin(), option.choices.end()}));
                    break;
                case ValueKind::text:
                    out << " -x";
                    break;
            }
            out << " -d " << quoted(option.help) << "\n";
        }
        for (const auto& place : placesOf(command)) {
            // For settings' "ignore add PATH" the condition is "__kelvane_cli_at settings 2 0
            // ignore add"; for move's repeating PATH it is "__kelvane_cli_at move 1 1 '*'",
            // matching one or more words before.
            std::string condition = "__kelvane_cli_at " + command.name + " " +
                                    std::to_string(place.before.size()) + " " +
                                    (place.orMore ? "1" : "0");
            for (const auto& word : place.before) {
                condition += " " + (word.empty() ? std::string("'*'") : word);
            }
            if (!place.words.empty()) {
                out << "complete -c kelvane-cli -n " << quoted(condition) << " -a "
                    << quoted(joined(place.words)) << "\n";
            }
            if (place.folders && !place.files) {
                out << "complete -c kelvane-cli -n " << quoted(condition)
                    << " -a '(__fish_complete_directories)'\n";
            } else if (place.files) {
                out << "complete -c kelvane-cli -n " << quoted(condition) << " -F\n";
            }
        }
    }
    return out.str();
}

}  // namespace

// Only these three names are accepted; any other shell is a usage error.
std::string completionScript(std::string_view shell) {
    if (shell == "bash") {
        return bash();
    }
    if (shell == "zsh") {
        return zsh();
    }
    if (shell == "fish") {
        return fish();
    }
    throw UsageError("SHELL: expected bash, zsh or fish, got '" + std::string(shell) + "'");
}

int completionCommand(Context& context) {
    // Extra words are rejected first; a missing SHELL then gives "missing SHELL".
    context.args.atMost(1);
    std::cout << completionScript(context.args.word(0, "SHELL"));
    return 0;
}

}  // namespace kelvane::cli
