// The application's start: the controller, the QML engine with the window and the tray icon.
// --background (the autostart entry's way) starts with only the tray icon when there is a tray.

#include "Application.h"

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "../kit/IconProvider.h"
#include "../kit/UiSupport.h"
#include "AppShell.h"
#include "AppState.h"

namespace kelvane::ui {

namespace {

constexpr const char* usage =
    "Usage: kelvane [--background]\n"
    "       kelvane --help | --version\n";

constexpr const char* help =
    "Frees disk space without deleting anything straight away: everything removed goes into a\n"
    "restorable quarantine. kelvane-cli does the same from a terminal.\n\n"
    "Options:\n"
    "  --background            Start with only the tray icon, as the login entry does.\n"
    "  --help                  Print this help and exit.\n"
    "  --version               Print the version and exit.\n\n"
    "The options every Qt application takes (-platform, -style, …) are accepted too.\n";

// The options Qt itself reads from the command line, and whether each takes a value.
bool isQtOption(std::string_view word, bool& takesValue) {
    static constexpr std::array<std::pair<std::string_view, bool>, 18> known{{
        {"platform", true},
        {"platformpluginpath", true},
        {"platformtheme", true},
        {"plugin", true},
        {"qmljsdebugger", true},
        {"qwindowgeometry", true},
        {"qwindowicon", true},
        {"qwindowtitle", true},
        {"session", true},
        {"display", true},
        {"geometry", true},
        {"style", true},
        {"stylesheet", true},
        {"reverse", false},
        {"widgetcount", false},
        {"nograb", false},
        {"dograb", false},
        {"sync", false},
    }};
    if (!word.starts_with('-')) {
        return false;
    }
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    const auto equals = word.find('=');
    const bool inline_ = equals != std::string_view::npos;
    word = word.substr(0, equals);
    for (const auto& [name, valued] : known) {
        if (word == name) {
            takesValue = valued && !inline_;
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv, bool& background) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        bool takesValue = false;
        if (word == "--background") {
            background = true;
        } else if (word == "--help" || word == "-h") {
            std::printf("%s\n%s", usage, help);
            return 0;
        } else if (word == "--version") {
            std::printf("kelvane %s\n", KELVANE_VERSION);
            return 0;
        } else if (isQtOption(word, takesValue)) {
            i += takesValue ? 1 : 0;
        } else {
            std::fprintf(stderr, "kelvane: unknown option '%s'\n%s", argv[i], usage);
            return 2;
        }
    }
    return std::nullopt;
}

int runApplication(int argc, char** argv, const ApplicationHooks& hooks) {
    bool background = false;  // started at login: only the tray icon
    if (const auto status = handleCommandLine(argc, argv, background)) {
        return *status;
    }
    if (hooks.beforeController) {
        hooks.beforeController();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Kelvane");
    // Wayland compositors and docks find the menu entry and icon by this name.
    QGuiApplication::setDesktopFileName("com.orrindale.Kelvane");

    QApplication::setApplicationVersion(KELVANE_VERSION);
    QQuickStyle::setStyle("Basic");
    // Without a desktop's platform theme (the offscreen platform, a bare X server) Qt looks
    // for icon themes nowhere; the XDG data folders are where they live.
    auto searchPaths = QIcon::themeSearchPaths();
    const auto dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const auto& dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (!searchPaths.contains(dir + "/icons")) {
            searchPaths.append(dir + "/icons");
        }
    }
    QIcon::setThemeSearchPaths(searchPaths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
        QIcon::setThemeName("Adwaita");
    }
    QGuiApplication::setWindowIcon(kelvane::ui::AppShell::appIcon());

    auto& state = kelvane::AppState::shared();
    kelvane::ui::UiSupport ui;
    kelvane::ui::AppShell shell(state);
    qmlRegisterSingletonInstance("KelvaneCore", 1, 0, "App", &state);
    qmlRegisterSingletonInstance("KelvaneCore", 1, 0, "Ui", &ui);
    qmlRegisterSingletonInstance("KelvaneCore", 1, 0, "Shell", &shell);

    QQmlApplicationEngine engine;
    kelvane::ui::IconProvider::installAll(engine);
    engine.addImportPath("qrc:/qt/qml");
    engine.load(QUrl("qrc:/qt/qml/Kelvane/shell/Main.qml"));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        std::fprintf(stderr, "kelvane: the main window could not be loaded.\n");
        return 1;
    }
    shell.setWindow(window);
    // For driving the window by keyboard alone in the tests: each place focus goes, a line.
    if (qEnvironmentVariableIsSet("KELVANE_LOG_FOCUS")) {
        QObject::connect(window, &QQuickWindow::activeFocusItemChanged, window, [window] {
            auto* item = window->activeFocusItem();
            if (item == nullptr) {
                return;
            }
            QString name;
            if (auto* accessible = QAccessible::queryAccessibleInterface(item)) {
                name = accessible->text(QAccessible::Name);
            }
            if (name.isEmpty()) {
                name = item->property("text").toString();
            }
            std::fprintf(stderr, "focus: %s [%s#%s]\n", qUtf8Printable(name),
                         item->metaObject()->className(), qUtf8Printable(item->objectName()));
            std::fflush(stderr);
        });
    }
    // Without a tray a hidden window could not be reached: it opens whatever was asked.
    if (!background || !shell.hasTray() || hooks.windowShown) {
        shell.showWindow();
    }
    if (hooks.windowShown) {
        hooks.windowShown(*window, state, ui);
    }
    return QApplication::exec();
}

}  // namespace kelvane::ui
