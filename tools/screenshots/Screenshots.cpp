#include "Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "kit/UiSupport.h"

namespace kelvane::screenshots {

namespace {

std::atomic<bool> holding{false};
std::atomic<int> reports{0};

}  // namespace

ControllerOptions controllerOptions() {
    ControllerOptions options;
    // The pictures never switch a unit or remove a Flatpak of the machine's.
    options.runCommand = [](const std::vector<std::string>&) { return platform::CommandResult{}; };
    options.progressProbe = [](std::string_view) {
        if (++reports < 3) {
            return;
        }
        while (holding.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    return options;
}

namespace {

struct Shot {
    std::function<void()> prepare;
    QString name;  // without the extension; empty for a step that takes no picture
};

QObject* screen(QQuickWindow& window, const char* name) {
    return window.findChild<QObject*>(name);
}

}  // namespace

void run(QQuickWindow& window, AppState& state, ui::UiSupport& ui, const QString& outDir) {
    QDir().mkpath(outDir);
    auto shots = std::make_shared<std::vector<Shot>>();
    const auto both = [&](std::function<void()> prepare, const QString& section,
                          const QString& stateName) {
        for (const bool dark : {false, true}) {
            shots->push_back({[prepare, &ui, dark] {
                                  ui.setDark(dark);
                                  prepare();
                              },
                              section + (dark ? "-dark" : "-light") +
                                  (stateName.isEmpty() ? "" : "-" + stateName)});
        }
    };
    const auto show = [&state](AppSection section) {
        return [&state, section] { state.setSection(section); };
    };
    // Shows the section, then, once its screen exists (after `delay` ms), acts on it.
    const auto showThen = [&state, &window](AppSection section, const char* name, int delay,
                                            std::function<void(QObject&)> act) {
        return [&state, &window, section, name, delay, act] {
            state.setSection(section);
            QTimer::singleShot(delay, [&window, name, act] {
                if (auto* found = screen(window, name)) {
                    act(*found);
                }
            });
        };
    };

    both(show(AppSection::overview), "overview", "");
    both(show(AppSection::junk), "junk", "");
    both(show(AppSection::largeFiles), "largeFiles", "");
    both(show(AppSection::duplicates), "duplicates", "");
    shots->push_back({[&state] {
                          holding = true;
                          reports = 0;
                          state.junk().scan(false);
                      },
                      {}});
    both(show(AppSection::overview), "overview", "scanning");
    both(show(AppSection::junk), "junk", "scanning");
    shots->push_back({[&state] {
                          holding = false;
                          state.largeFiles().scan();
                          state.duplicates().scan();
                      },
                      {}});
    shots->push_back({[] {}, {}});  // the scans finish meanwhile
    both(show(AppSection::overview), "overview", "results");
    both(show(AppSection::junk), "junk", "results");
    both(showThen(AppSection::junk, "junkScreen", 0,
                  [&window](QObject& junk) {
                      junk.setProperty("expandedGroup", "system");
                      // Down to the unfolded list.
                      QTimer::singleShot(200, [&window] {
                          if (auto* scroller = screen(window, "pageScroller")) {
                              scroller->setProperty("contentY", 640);
                          }
                      });
                  }),
         "junk", "expanded");
    both(showThen(AppSection::junk, "junkScreen", 0,
                  [](QObject& junk) { junk.setProperty("showConfirm", true); }),
         "junk", "sheet");
    shots->push_back({[&state] {
                          holding = true;
                          reports = 0;
                          state.setSection(AppSection::overview);
                          state.junk().setScanMode(ScanMode::deep);
                          state.junk().deepScan();
                      },
                      {}});
    both(show(AppSection::overview), "overview", "deep");
    shots->push_back({[&state] {
                          state.junk().stop();
                          holding = false;
                          state.junk().setScanMode(ScanMode::quick);
                      },
                      {}});
    both(show(AppSection::largeFiles), "largeFiles", "results");
    both(show(AppSection::duplicates), "duplicates", "results");
    both(showThen(AppSection::duplicates, "duplicatesScreen", 0,
                  [](QObject& duplicates) {
                      QMetaObject::invokeMethod(&duplicates, "selectAllExtraCopies");
                  }),
         "duplicates", "selected");
    const auto firstApp = [&state] {
        return QVariant(state.applications().apps().empty()
                            ? QString()
                            : QString::fromStdString(state.applications().apps().front().path));
    };
    both(show(AppSection::uninstall), "uninstall", "");
    both(showThen(AppSection::uninstall, "uninstallScreen", 300,
                  [firstApp](QObject& uninstall) {
                      QMetaObject::invokeMethod(&uninstall, "selectApp",
                                                Q_ARG(QVariant, firstApp()));
                  }),
         "uninstall", "selected");
    both(showThen(AppSection::uninstall, "uninstallScreen", 300,
                  [firstApp](QObject& uninstall) {
                      QMetaObject::invokeMethod(&uninstall, "selectApp",
                                                Q_ARG(QVariant, firstApp()));
                      QMetaObject::invokeMethod(&uninstall, "prepare",
                                                Q_ARG(QVariant, uninstall.property("selected")));
                  }),
         "uninstall", "sheet");
    both(show(AppSection::diskMap), "diskMap", "");
    both(show(AppSection::startup), "startup", "");
    both(show(AppSection::quarantine), "quarantine", "");
    shots->push_back({[&state] {
                          // One file written to after the scan stays where it is, so the batch
                          // shows what a clean leaves and why.
                          if (const auto& junk = state.junk().result()) {
                              for (const auto& rule : junk->results) {
                                  for (const auto& item : rule.items) {
                                      if (item.kind == ScanItem::Kind::file) {
                                          std::ofstream(item.path, std::ios::app) << "more";
                                          state.junk().cleanAll();
                                          return;
                                      }
                                  }
                              }
                          }
                          state.junk().cleanAll();
                      },
                      {}});
    shots->push_back({[] {}, {}});
    both(show(AppSection::quarantine), "quarantine", "batch");
    both(showThen(AppSection::quarantine, "quarantineScreen", 0,
                  [&state](QObject&) {
                      if (state.quarantine().batches().empty()) {
                          return;
                      }
                      state.quarantine().review(
                          QString::fromStdString(state.quarantine().batches().front().id));
                  }),
         "quarantine", "expanded");
    both(showThen(AppSection::quarantine, "quarantineScreen", 0,
                  [&state](QObject& quarantine) {
                      if (state.quarantine().batches().empty()) {
                          return;
                      }
                      const auto& batch = state.quarantine().batches().front();
                      quarantine.setProperty(
                          "pendingDelete",
                          QVariantMap{{"batchID", QString::fromStdString(batch.id)},
                                      {"remainingCount", static_cast<int>(batch.remainingCount)},
                                      {"remainingBytes",
                                       QVariant::fromValue<qint64>(batch.remainingBytes)}});
                  }),
         "quarantine", "alert");
    shots->push_back({[&state] {
                          state.preferences().setScheduleMode("weekly");
                          state.preferences().setScheduleTime(9, 30);
                          state.preferences().addIgnore(std::string(std::getenv("HOME")) +
                                                        "/Projects");
                      },
                      {}});
    both(show(AppSection::settings), "settings", "");
    for (const char* tab : {"safety", "about"}) {
        both(showThen(AppSection::settings, "settingsScreen", 0,
                      [tab](QObject& settings) { settings.setProperty("tab", tab); }),
             "settings", tab);
    }

    auto next = std::make_shared<std::function<void(std::size_t)>>();
    auto failed = std::make_shared<bool>(false);
    *next = [shots, next, failed, &window, outDir](std::size_t index) {
        if (index >= shots->size()) {
            QCoreApplication::exit(*failed ? 1 : 0);
            return;
        }
        (*shots)[index].prepare();
        // Long enough for the section and chart animations to settle.
        QTimer::singleShot(900, [shots, next, failed, &window, outDir, index] {
            const auto& name = (*shots)[index].name;
            if (!name.isEmpty()) {
                const auto path = outDir + "/" + name + ".png";
                if (!window.grabWindow().save(path)) {
                    std::fprintf(stderr, "kelvane-screenshots: could not write %s\n",
                                 qPrintable(path));
                    *failed = true;
                }
            }
            (*next)(index + 1);
        });
    };
    QTimer::singleShot(500, [next] { (*next)(0); });
}

}  // namespace kelvane::screenshots
