/*
 * Supplies what every kelvane-cli command shares: controller options whose timers never fire, the
 * optional --rules catalogue, a Session that drives one AppState on the event loop until a chosen
 * operation reports its outcome, and the output helpers for notices, JSON, aligned tables,
 * confirmation and paths. A command fills its ControllerOptions with commandOptions and
 * useCatalogue before it builds the Session, because the Session takes the options by value when
 * it is made. runUntilFinished depends on the finished connection made in the Session's
 * constructor to fill outcome_, and runUntil is the bare loop that both of them use.
 */
#include "Cli.h"

#include <QEventLoop>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "Terminal.h"
#include "model/Format.h"
#include "model/RuleCatalogue.h"
#include "platform/PathText.h"

namespace kelvane::cli {

ControllerOptions commandOptions() {
    ControllerOptions options;
    // About three weeks: the longest a QTimer takes, far beyond any command.
    const auto never = std::chrono::milliseconds(2'000'000'000);
    // Each of these timers is set to the same interval, so none of them can fire while a command
    // runs.
    options.volumeInterval = never;
    options.scheduleInterval = never;
    options.firstScheduleCheck = never;
    options.toastLife = never;
    return options;
}

void useCatalogue(const Context& context, ControllerOptions& options) {
    // Only when --rules was given; without it, the options keep their catalogue and still save
    // settings.
    if (const auto file = context.args.value("--rules")) {
        try {
            options.rules = RuleCatalogue::load(*file);
        } catch (const std::exception& error) {
            // Any std::exception from loading the file becomes an OperationError, so the failure
            // is reported as a failed operation with its message kept.
            throw OperationError(error.what());
        }
        // The file's rule choices must not be written over the user's saved settings.
        options.saveSettings = false;
    }
}

Session::Session(ControllerOptions options)
    : state_(std::make_unique<AppState>(std::move(options))) {
    // Only the first outcome that qualifies is kept: once outcome_ holds a value, later finished
    // signals are ignored until runUntilFinished resets it.
    QObject::connect(
        state_.get(), &AppState::finished, [this](Operation operation, const Notice& outcome) {
            // A refusal (a range, a rule switched off) ends the wait whatever it
            // names: nothing else is under way then.
            if (!outcome_ && (operation == waitingFor_ || operation == Operation::settings ||
                              outcome.kind == NoticeKind::error)) {
                outcome_ = outcome;
            }
        });
}

Session::~Session() = default;

Notice Session::runUntilFinished(Operation operation, const std::function<void()>& start) {
    // Both are set before start() runs, because start may emit finished straight away, for example
    // when a request is refused at once, and that outcome must not be missed.
    waitingFor_ = operation;
    outcome_.reset();
    start();
    runUntil([this] { return outcome_.has_value(); });
    // Cleared afterwards, so outside a wait only a settings outcome or an error can still fill
    // outcome_.
    waitingFor_.reset();
    // The loop only stops once outcome_ holds a value, so dereferencing it here is valid.
    return *outcome_;
}

void Session::runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    // done is checked before any events are processed, so a condition that is already true returns
    // at once; WaitForMoreEvents blocks until an event arrives instead of spinning.
    while (!done()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void printJson(const json::Json& document) {
    // Two-space indent; with the replace handler, invalid UTF-8 in strings such as file names is
    // replaced rather than making dump throw.
    std::cout << document.dump(2, ' ', false, json::Json::error_handler_t::replace) << "\n";
}

void printNotice(const Context& context, const std::string& notice) {
    if (!context.json) {
        std::cout << notice << "\n";
    }
}

namespace {

// Code points, which is what a terminal shows for most text.
std::size_t displayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // A UTF-8 continuation byte looks like 10xxxxxx, so only lead bytes and ASCII are counted:
        // "é" (two bytes) counts as 1, and a wide character still counts as one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

void Table::print(std::ostream& out, const std::string& indent) const {
    std::vector<std::size_t> widths;
    // First pass: rows may differ in length, so widths grows to the longest row and each column
    // keeps its widest cell.
    for (const auto& row : rows_) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    }
    for (const auto& row : rows_) {
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // widths[i] is at least this cell's width from the first pass, so the subtraction
            // cannot wrap.
            const auto pad = std::string(widths[i] - displayWidth(row[i]), ' ');
            const bool right = i < right_.size() && right_[i];
            const bool last = i + 1 == row.size();
            // With widths {5,3} and right_ {false,true}, the row {"ab","7"} gives "ab" plus three
            // spaces, the two-space gap, then "  7"; a left-aligned last cell gets no padding, so
            // lines never end in spaces.
            line += right ? pad + row[i] : (last ? row[i] : row[i] + pad);
            if (!last) {
                line += "  ";
            }
        }
        out << line << "\n";
    }
}

void requireConfirmation(const Context& context, const std::string& question) {
    // context.yes is passed so that --yes can answer without asking; a missing terminal is its own
    // answer, which gives a different message.
    switch (confirm(question, context.yes)) {
        case Answer::yes:
            return;
        case Answer::no:
            throw OperationError("Nothing was changed.");
        case Answer::noTerminal:
            throw OperationError(
                "Not confirmed: there is no terminal to ask. Add --yes to go ahead.");
    }
}

std::string amount(std::int64_t bytes, std::int64_t items) {
    return Format::bytes(bytes) + " in " + Format::fileCount(items);
}

std::string absolutePath(const std::string& path) {
    // An empty word would otherwise become the working folder, often the home folder.
    if (path.empty()) {
        throw UsageError("an empty path names no file or folder");
    }
    // Absolute paths are standardised as they stand and never look at the working folder.
    if (path.front() == '/') {
        return path::standardize(path);
    }
    // The working folder never changes while a command runs; a move of many files asks once.
    static const std::optional<std::string> cwd = []() -> std::optional<std::string> {
        std::string text(4096, '\0');
        if (::getcwd(text.data(), text.size()) == nullptr) {
            return std::nullopt;
        }
        // Trims the 4096-byte buffer back to the text getcwd wrote before its terminating null.
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }();
    // For example, with the working folder /home/u and the word docs/a.txt, the path given to
    // standardize is "/home/u/docs/a.txt".
    return path::standardize((cwd ? *cwd : std::string()) + "/" + path);
}

}  // namespace kelvane::cli
