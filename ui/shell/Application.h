#pragma once

#include <functional>
#include <optional>

class QQuickWindow;

namespace kelvane {
class AppState;
}

namespace kelvane::ui {

class UiSupport;

// What a developers' tool (the screenshot run) adds to a run of the application; the shipped
// application passes none.
struct ApplicationHooks {
    // Before the controller is made: the place to set its shared options.
    std::function<void()> beforeController;
    // Once the window shows, which it then always does; the hook may quit the application.
    std::function<void(QQuickWindow&, AppState&, UiSupport&)> windowShown;
};

// Reads the command line before anything else starts: --help and --version answer at once
// (no display needed), an unknown option is a usage error (exit status 2), Qt's own options
// pass. Sets `background` for --background. An exit status when the program should end.
std::optional<int> handleCommandLine(int argc, char** argv, bool& background);

// Runs the desktop application until it quits; returns the exit status.
int runApplication(int argc, char** argv, const ApplicationHooks& hooks = {});

}  // namespace kelvane::ui
