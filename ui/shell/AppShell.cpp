/*
 * Runs the shell around the main window: a tray icon with a menu when the desktop has a tray,
 * showing the window, and sending notices to the desktop while the window is hidden. The tray menu
 * is rebuilt from the shared AppState whenever it is about to open and whenever the volume or the
 * last junk scan date changes. Every tray action that starts work also brings the window forward.
 * setWindow must be called before showWindow or notifyIfHidden can reach the window.
 */
#include "AppShell.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include "AppState.h"
#include "model/Format.h"

namespace kelvane::ui {

AppShell::AppShell(AppState& state, QObject* parent) : QObject(parent), state_(state) {
    // The tray is built first because the quit-on-last-window choice below reads tray_.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        buildTray();
    }
    // With a tray the application outlives its window, as the design has it; without one,
    // closing the window is the only way out.
    QGuiApplication::setQuitOnLastWindowClosed(tray_ == nullptr);
    connect(&state_, &AppState::toastChanged, this, [this] { notifyIfHidden(); });
}

void AppShell::notifyIfHidden() {
    const auto& notice = state_.toast();
    // With no window set, a notice still goes to the desktop, since only a visible window shows it
    // in the app.
    if (!notice || (window_ && window_->isVisible())) {
        return;
    }
    const auto body = QString::fromStdString(*notice);
    auto message = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                  "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
    const QVariantMap hints{{"desktop-entry", QString("com.orrindale.Kelvane")}};
    // The arguments follow the freedesktop Notify call: app name, replaces_id 0 (a new notice),
    // icon, summary, body, no actions, hints, and an expire timeout of -1 (the server's default).
    message << QString("Kelvane") << 0u << QString("com.orrindale.Kelvane") << QString("Kelvane")
            << body << QStringList() << hints << -1;
    const auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered("org.freedesktop.Notifications")) {
        // The call is sent without waiting for its reply, so the UI never blocks on the bus.
        bus.asyncCall(message);
    } else if (tray_ != nullptr) {
        tray_->showMessage("Kelvane", body);  // no notification service: the tray's balloon
    }
}

AppShell::~AppShell() {
    // The menu is made without a parent and the tray does not own its context menu, so it is
    // deleted here.
    delete menu_;
}

void AppShell::setWindow(QQuickWindow* window) {
    window_ = window;
}

void AppShell::showWindow() {
    if (!window_) {
        return;
    }
    // A minimized window is not Hidden, so it keeps its geometry; only the first showing and a
    // window hidden by closing are reset.
    if (!shownOnce_ || window_->visibility() == QWindow::Hidden) {
        // Every showing opens at the design size, centred; a zoomed or resized window is not
        // remembered.
        window_->setWindowStates(Qt::WindowNoState);
        window_->resize(1080, 720);
        if (const auto* screen = window_->screen()) {
            const auto area = screen->availableGeometry();
            // 540 × 360 is half of 1080 × 720, so the window's centre lands on the centre of the
            // screen's available area.
            window_->setPosition(area.center() - QPoint(540, 360));
        }
        shownOnce_ = true;
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void AppShell::quit() {
    QCoreApplication::quit();
}

QIcon AppShell::appIcon() {
    return QIcon::fromTheme("com.orrindale.Kelvane", QIcon(":/app/com.orrindale.Kelvane.svg"));
}

void AppShell::buildTray() {
    tray_ = new QSystemTrayIcon(appIcon(), this);
    menu_ = new QMenu();
    connect(menu_, &QMenu::aboutToShow, this, [this] { updateTray(); });
    tray_->setContextMenu(menu_);
    connect(&state_, &AppState::volumeChanged, this, [this] { updateTray(); });
    connect(&state_.junk(), &JunkFeature::lastScanDateChanged, this, [this] { updateTray(); });
    updateTray();
    tray_->show();
}

void AppShell::updateTray() {
    const auto free = QString::fromStdString(Format::bytes(state_.freeSpace()));
    tray_->setToolTip(free + " free");
    // Clearing deletes the old actions together with their connections, so each rebuild adds its
    // handlers once.
    menu_->clear();
    menu_->addAction(free + " free")->setEnabled(false);
    const auto& last = state_.junk().lastScanDate();
    menu_
        ->addAction(last ? QString::fromStdString("Last scan " + Format::relative(*last, now()))
                         : QString("No scan yet"))
        ->setEnabled(false);
    menu_->addSeparator();
    connect(menu_->addAction("Quick Scan"), &QAction::triggered, this, [this] {
        state_.junk().setScanMode(ScanMode::quick);
        state_.junk().scan(false);
        showWindow();
    });
    connect(menu_->addAction("Deep Scan"), &QAction::triggered, this, [this] {
        state_.junk().setScanMode(ScanMode::deep);
        state_.junk().deepScan();
        showWindow();
    });
    connect(menu_->addAction("Open Kelvane"), &QAction::triggered, this, [this] { showWindow(); });
    connect(menu_->addAction("Open Quarantine"), &QAction::triggered, this, [this] {
        state_.setSection(AppSection::quarantine);
        showWindow();
    });
    menu_->addSeparator();
    auto* quitAction = menu_->addAction("Quit Kelvane");
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, this, [this] { quit(); });
}

}  // namespace kelvane::ui
