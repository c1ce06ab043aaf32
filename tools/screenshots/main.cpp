// kelvane-screenshots OUTDIR: the application's screens over a fixture home folder, shot into
// OUTDIR/<section>-<light|dark>[-<state>].png (see scripts/screenshots). The fixture lives in
// the temporary folder for the run only.

#include <QString>

#include <cstdio>

#include "AppState.h"
#include "FixtureHome.h"
#include "Screenshots.h"
#include "shell/Application.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvane-screenshots OUTDIR\n");
        return 2;
    }
    const auto outDir = QString::fromLocal8Bit(argv[1]);
    int status = 0;
    {
        const kelvane::screenshots::FixtureHome fixture;
        kelvane::ui::ApplicationHooks hooks;
        hooks.beforeController = [] {
            kelvane::AppState::setSharedOptions(kelvane::screenshots::controllerOptions());
        };
        hooks.windowShown = [&outDir](QQuickWindow& window, kelvane::AppState& state,
                                      kelvane::ui::UiSupport& ui) {
            kelvane::screenshots::run(window, state, ui, outDir);
        };
        char* appArgv[] = {argv[0], nullptr};
        status = kelvane::ui::runApplication(1, appArgv, hooks);
    }
    return status;
}
