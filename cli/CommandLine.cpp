/*
 * Turns a command's words into positional words, flags and option values, checked against the
 * command's known flag and valued option names, and gives accessors that throw UsageError for
 * missing words, extra words and bad numbers. parse makes one pass from left to right: a valued
 * option takes its value either inline as --name=value or from the next word, and "--" makes every
 * later word positional. value, values, number and word then read what parse stored; atMost is
 * what commands call to reject extra positional words.
 */
#include "CommandLine.h"

#include <cctype>
#include <charconv>

namespace kelvane::cli {

Arguments Arguments::parse(const std::vector<std::string>& words, const OptionSpec& known) {
    Arguments args;
    bool onlyWords = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& word = words[i];
        // A negative number is a value ("settings set retentionDays -1"), never an option.
        const bool negativeNumber =
            word.size() >= 2 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1]));
        // Positional: anything after "--", a lone "-", any word that does not start with "-", and
        // negative numbers such as "-1".
        if (onlyWords || word.size() < 2 || word.rfind("-", 0) != 0 || negativeNumber) {
            args.positional_.push_back(word);
            continue;
        }
        // "--" itself is used up and is not kept as a word.
        if (word == "--") {
            onlyWords = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        // Only long options are split at "=": "-x=1" stays whole and is then reported as an
        // unknown option.
        if (const auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        // A flag given with "=value" does not count as a flag: "--json=1" falls through to the
        // error "unknown option --json" unless that name is also valued.
        if (known.flags.contains(name) && !inlineValue) {
            args.flags_.insert(name);
        } else if (known.valued.contains(name)) {
            if (inlineValue) {
                args.values_[name].push_back(*inlineValue);
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it is: "--root --deep" makes "--deep" the
                // folder.
                args.values_[name].push_back(words[++i]);
            } else {
                throw UsageError(name + " needs a value");
            }
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    return args;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    // A repeated option keeps every value in order; this accessor returns the last, so the last
    // one given wins.
    if (found == values_.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

std::vector<std::string> Arguments::values(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

std::int64_t Arguments::number(const std::string& name, std::int64_t fallback, std::int64_t min,
                               std::int64_t max) const {
    const auto text = value(name);
    // When the option is absent, the fallback is returned without checking it against min and max.
    return text ? parseNumber(*text, name, min, max) : fallback;
}

const std::string& Arguments::word(std::size_t index, const std::string& what) const {
    if (index >= positional_.size()) {
        throw UsageError("missing " + what);
    }
    return positional_[index];
}

void Arguments::atMost(std::size_t count) const {
    if (positional_.size() > count) {
        // The first word past the allowed count is the one named in the message.
        throw UsageError("unexpected argument '" + positional_[count] + "'");
    }
}

std::int64_t parseNumber(const std::string& text, const std::string& what, std::int64_t min,
                         std::int64_t max) {
    std::int64_t number = 0;
    const auto* end = text.data() + text.size();
    // Base 10 only, with no leading "+" or whitespace; a number too big for int64 gives
    // result_out_of_range, and trailing text leaves stop before end, so both are rejected here.
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) {
        throw UsageError(what + ": expected a whole number, got '" + text + "'");
    }
    if (number < min || number > max) {
        throw UsageError(what + ": " + text + " is out of range (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")");
    }
    return number;
}

}  // namespace kelvane::cli
