import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// The one main window: sidebar, the screen of the current section, the notice, and the
// application's menus with their shortcuts.
ApplicationWindow {
    id: window
    title: "Kelvane"
    width: 1080
    height: 720
    minimumWidth: 960
    minimumHeight: 640
    maximumWidth: 1280
    maximumHeight: 860
    color: AppPalette.window
    // No full screen: the window only offers what its size limits allow.
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowCloseButtonHint

    readonly property var sections: ["overview", "junk", "largeFiles", "diskMap", "duplicates",
        "startup", "uninstall", "quarantine", "settings"]

    function go(section) {
        App.section = section
        Shell.showWindow()
    }

    menuBar: MenuBar {
        background: Rectangle { color: AppPalette.sidebar; implicitHeight: 26
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppPalette.hairline } }
        delegate: MenuBarItem {
            id: menuItem
            contentItem: Text { text: menuItem.text; color: AppPalette.label; font.pixelSize: 13 }
            // Lit while its menu is open or under the pointer; not left lit after it closes.
            background: Rectangle {
                color: (menuItem.menu && menuItem.menu.visible) || menuItem.hovered ? AppPalette.wellStrong : "transparent"
                radius: 4
            }
            // Escape closes the menu through its title, as a second click does. Closed by the
            // menu itself under the pointer, the bar stayed in its open-menus mode and the next
            // click on a title only closed what hovering had opened. Focus goes back to where
            // it was before the menu opened.
            property Item focusBefore: null
            Connections {
                target: menuItem.menu
                function onAboutToShow() { menuItem.focusBefore = window.activeFocusItem }
            }
            Shortcut {
                sequence: "Escape"
                enabled: menuItem.menu !== null && menuItem.menu.visible
                onActivated: {
                    menuItem.triggered()
                    if (menuItem.focusBefore)
                        menuItem.focusBefore.forceActiveFocus()
                }
            }
        }
        AppMenu {
            title: "Kelvane"
            Action { text: "Settings…"; shortcut: "Ctrl+,"; onTriggered: window.go("settings") }
            MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: AppPalette.hairline } }
            Action { text: "Quit Kelvane"; shortcut: StandardKey.Quit; onTriggered: Shell.quit() }
        }
        AppMenu {
            title: "Scan"
            Action {
                text: "Quick Scan"; shortcut: "Ctrl+R"
                onTriggered: { App.junk.scanMode = "quick"; App.junk.scan(false); Shell.showWindow() }
            }
            Action {
                text: "Deep Scan"; shortcut: "Ctrl+Shift+R"
                onTriggered: { App.junk.scanMode = "deep"; App.junk.deepScan(); Shell.showWindow() }
            }
            Action {
                text: "Scan Large Files"; shortcut: "Ctrl+Shift+L"
                onTriggered: { App.section = "largeFiles"; App.largeFiles.scan(); Shell.showWindow() }
            }
            Action {
                text: "Scan Duplicates"; shortcut: "Ctrl+Shift+D"
                onTriggered: { App.section = "duplicates"; App.duplicates.scan(); Shell.showWindow() }
            }
            MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: AppPalette.hairline } }
            Action { text: "Stop"; shortcut: "Ctrl+."; onTriggered: App.stopScans() }
        }
        AppMenu {
            title: "Go"
            Repeater {
                model: window.sections
                AppMenuItem {
                    required property string modelData
                    required property int index
                    text: App.sectionTitle(modelData)
                    hint: Ui.shortcutText("Ctrl+" + (index + 1))
                    onTriggered: window.go(modelData)
                }
            }
        }
    }

    // Ctrl+1 … Ctrl+9 open the sections. They live on the window, not in the Go menu: a closed
    // menu's items are not there to take a key.
    Repeater {
        model: window.sections
        Item {
            required property string modelData
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (index + 1)
                context: Qt.ApplicationShortcut
                onActivated: window.go(modelData)
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            Layout.preferredWidth: 224
            Layout.fillHeight: true
        }

        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: scroller
                objectName: "pageScroller"
                anchors.fill: parent
                contentWidth: width
                contentHeight: page.height + 38 + 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // The page follows the keyboard: a control that the keyboard focuses below or
                // above the part in sight is scrolled into it, with a margin around it.
                function reveal(item) {
                    // Only for the keyboard: a click must not move what it clicks on.
                    // The page itself, or anything taller than the view, has no place to go.
                    if (!item || item === page || item.visualFocus === false || item.height > height)
                        return
                    let inside = item
                    while (inside && inside !== page)
                        inside = inside.parent
                    if (!inside || !item.visible)
                        return
                    const top = item.mapToItem(scroller.contentItem, 0, 0).y
                    const margin = 24
                    if (top < contentY + margin)
                        contentY = Math.max(0, top - margin)
                    else if (top + item.height > contentY + height - margin)
                        contentY = Math.max(0, Math.min(contentHeight - height, top + item.height - height + margin))
                }
                function scrollBy(delta) {
                    contentY = Math.max(0, Math.min(contentHeight - height, contentY + delta))
                }

                Item {
                    width: scroller.width
                    height: page.height + 66
                    Loader {
                        id: page
                        objectName: "page"
                        x: Math.max(30, (parent.width - width) / 2)
                        y: 38
                        width: Math.min(880, parent.width - 60)
                        sourceComponent: screens[App.section] || overviewScreen
                        onLoaded: { fade.restart(); scroller.contentY = 0 }
                        NumberAnimation { id: fade; target: page.item; property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutQuad }
                    }
                }
            }

            Connections {
                target: window
                function onActiveFocusItemChanged() { scroller.reveal(window.activeFocusItem) }
            }
            // Reading the page from the keyboard: Page Up and Down, Home and End anywhere a
            // field does not use them; the arrows while no control has the focus.
            readonly property bool fieldHasFocus: window.activeFocusItem !== null && window.activeFocusItem.cursorPosition !== undefined
            readonly property bool nothingHasFocus: window.activeFocusItem === null || window.activeFocusItem === window.contentItem
            // In a list or grid those keys move among its items instead.
            readonly property bool listHasFocus: window.activeFocusItem !== null && !!window.activeFocusItem.keyGroup
            Shortcut { sequences: [StandardKey.MoveToNextPage]; enabled: !pageArea.listHasFocus; onActivated: scroller.scrollBy(scroller.height - 60) }
            Shortcut { sequences: [StandardKey.MoveToPreviousPage]; enabled: !pageArea.listHasFocus; onActivated: scroller.scrollBy(-(scroller.height - 60)) }
            Shortcut { sequence: "Home"; enabled: !pageArea.fieldHasFocus && !pageArea.listHasFocus; onActivated: scroller.contentY = 0 }
            Shortcut { sequence: "End"; enabled: !pageArea.fieldHasFocus && !pageArea.listHasFocus; onActivated: scroller.scrollBy(scroller.contentHeight) }
            Shortcut { sequence: "Down"; enabled: pageArea.nothingHasFocus; onActivated: scroller.scrollBy(40) }
            Shortcut { sequence: "Up"; enabled: pageArea.nothingHasFocus; onActivated: scroller.scrollBy(-40) }

            ToastView {
                id: toast
                objectName: "toast"
                // A clean, restore or deletion of thousands of items takes a while: say how far it is,
                // and offer to stop it.
                readonly property bool working: App.isCleaning || App.quarantine.isRestoring || App.quarantine.isDeleting || App.applications.isUninstalling || App.duplicates.isSharing
                busy: working
                kind: working ? "success" : App.toastKind
                text: App.workText.length > 0 ? App.workText
                    : App.isCleaning ? "Moving " + Ui.fileCount(App.cleaningCount) + " to the quarantine…"
                    : App.quarantine.isRestoring ? "Restoring…"
                    : App.quarantine.isDeleting ? "Deleting…"
                    : App.applications.isUninstalling ? "Uninstalling…"
                    : App.duplicates.isSharing ? "Sharing storage…" : App.toast
                actionText: working ? "Stop" : ""
                onAction: App.stopWork()
                anchors.horizontalCenter: parent.horizontalCenter
                y: text.length > 0 ? parent.height - height - 22 : parent.height + 8
                opacity: text.length > 0 ? 1 : 0
                Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
            }
        }
    }

    readonly property var screens: ({ overview: overviewScreen, junk: junkScreen, largeFiles: largeFilesScreen,
        duplicates: duplicatesScreen, diskMap: diskMapScreen,
        startup: startupScreen, uninstall: uninstallScreen, quarantine: quarantineScreen, settings: settingsScreen })
    Component { id: overviewScreen; OverviewScreen {} }
    Component { id: junkScreen; JunkScreen {} }
    Component { id: diskMapScreen; DiskMapScreen {} }
    Component { id: largeFilesScreen; LargeFilesScreen {} }
    Component { id: duplicatesScreen; DuplicatesScreen {} }
    Component { id: uninstallScreen; UninstallScreen {} }
    Component { id: startupScreen; StartupScreen {} }
    Component { id: quarantineScreen; QuarantineScreen {} }
    Component { id: settingsScreen; SettingsScreen {} }
}
