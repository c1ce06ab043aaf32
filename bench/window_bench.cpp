// Times the window over the quarantine of $HOME: how long the quarantine screen takes to show
// its batches, then the review of the newest batch (bench/run fills one of 100,000 items): how
// long from asking to the first frame that shows its rows, how long each frame takes while the
// list scrolls through, and the window's peak memory with it open. The real window and
// screens, drawn off screen.
//
//   kelvane-bench-window      prints "screen S", "open S", "frame-median S", "frame-worst S",
//                             "peak MB"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppState.h"
#include "features/Quarantine.h"
#include "shell/Application.h"

using namespace kelvane;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The process's peak resident memory so far, in MB.
long peakMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// Items a Repeater makes are children of their parent item, not of the window's objects.
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (auto* child : item->childItems()) {
        if (auto* found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct Run {
    QQuickWindow& window;
    AppState& state;
    Clock::time_point asked;
    std::vector<double> frames;
    Clock::time_point lastFrame;
    int steps = 0;

    void open() {
        if (state.quarantine().batches().empty()) {
            std::fprintf(stderr, "kelvane-bench-window: the quarantine is empty\n");
            QCoreApplication::exit(1);
            return;
        }
        asked = Clock::now();
        state.quarantine().review(QString::fromStdString(state.quarantine().batches().front().id));
        waitForRows();
    }

    void waitForRows() {
        auto* list = itemNamed(window.contentItem(), "reviewList");
        if (state.quarantine().isLoadingReview() || list == nullptr || !list->isVisible()) {
            QTimer::singleShot(1, [this] { waitForRows(); });
            return;
        }
        // Shown once the next frame with the rows is on screen.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [this, connection] {
            QObject::disconnect(*connection);
            std::printf("open %.3f\n", seconds(Clock::now() - asked));
            std::fflush(stdout);
            scroll();
        });
        window.update();
    }

    void scroll() {
        auto* list = itemNamed(window.contentItem(), "reviewList");
        lastFrame = Clock::now();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(&window, &QQuickWindow::frameSwapped, [this, list, connection] {
                const auto now = Clock::now();
                if (steps > 0) {
                    frames.push_back(seconds(now - lastFrame));
                }
                lastFrame = now;
                // A wheel step a frame, through the whole list.
                const auto end = list->property("contentHeight").toDouble() -
                                 list->property("height").toDouble();
                const auto at = list->property("contentY").toDouble();
                if (++steps > 400 || at >= end) {
                    QObject::disconnect(*connection);
                    finish();
                    return;
                }
                list->setProperty("contentY", std::min(end, at + std::max(end / 300, 120.0)));
                window.update();
            });
        window.update();
    }

    void finish() {
        std::sort(frames.begin(), frames.end());
        std::printf("frame-median %.4f\nframe-worst %.4f\n",
                    frames.empty() ? 0.0 : frames[frames.size() / 2],
                    frames.empty() ? 0.0 : frames.back());
        std::printf("peak %ld\n", peakMB());
        std::fflush(stdout);
        QCoreApplication::quit();
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Run> run;
    ui::ApplicationHooks hooks;
    hooks.windowShown = [&run](QQuickWindow& window, AppState& state, ui::UiSupport&) {
        run = std::make_unique<Run>(Run{window, state, {}, {}, {}, 0});
        // The screen first, once the window has settled.
        QTimer::singleShot(1000, [&run, &window, &state] {
            const auto asked = Clock::now();
            state.setSection(AppSection::quarantine);
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection =
                QObject::connect(&window, &QQuickWindow::frameSwapped, [asked, connection, &run] {
                    QObject::disconnect(*connection);
                    std::printf("screen %.3f\n", seconds(Clock::now() - asked));
                    std::fflush(stdout);
                    QTimer::singleShot(500, [&run] { run->open(); });
                });
        });
    };
    char* appArgv[] = {argv[0], nullptr};
    (void)argc;
    return ui::runApplication(1, appArgv, hooks);
}
