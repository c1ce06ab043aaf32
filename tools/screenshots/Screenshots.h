#pragma once

// The screenshot run: renders the screens in light and dark appearance, in the states that
// matter, into OUTDIR/<section>-<light|dark>[-<state>].png. Scans are held at a known point
// while their progress is shown.

#include <QString>

#include "AppState.h"

class QQuickWindow;

namespace kelvane::ui {
class UiSupport;
}

namespace kelvane::screenshots {

// The controller's options for screenshots: scans can be held at their third report, and
// the desktop's own tools are never run.
ControllerOptions controllerOptions();

// Runs the shots one after another on the event loop, then quits the application.
void run(QQuickWindow& window, AppState& state, ui::UiSupport& ui, const QString& outDir);

}  // namespace kelvane::screenshots
