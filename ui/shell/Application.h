#pragma once

#include <functional>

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

// Runs the desktop application until it quits; returns the exit status.
int runApplication(int argc, char** argv, const ApplicationHooks& hooks = {});

}  // namespace kelvane::ui
