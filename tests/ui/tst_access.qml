import QtQuick
import QtTest
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// Every screen, with results in it, in both appearances, as a screen reader and a reader with
// low vision get it: every control named, none reachable by the mouse alone, every text above
// the contrast floor.
Item {
    id: root
    width: 880
    height: 3000

    Component { id: overview; OverviewScreen { width: 880 } }
    Component { id: junk; JunkScreen { width: 880 } }
    Component { id: largeFiles; LargeFilesScreen { width: 880 } }
    Component { id: diskMap; DiskMapScreen { width: 880 } }
    Component { id: duplicates; DuplicatesScreen { width: 880 } }
    Component { id: startup; StartupScreen { width: 880 } }
    Component { id: uninstall; UninstallScreen { width: 880 } }
    Component { id: quarantine; QuarantineScreen { width: 880 } }
    Component { id: settings; SettingsScreen { width: 880 } }
    Component { id: cleanSheet; ConfirmCleanSheet { title: "Clean 1 MB?"; itemCount: App.junk.cleanPreview.length; preview: App.junk.cleanPreview; retentionDays: 7 } }
    Component { id: uninstallSheet; UninstallSheet {} }
    Component { id: chooser; FolderChooser { title: "Choose a folder" } }
    // A list of five check boxes beside a button of no group, and a two-by-two grid.
    Component {
        id: keyedLists
        Item {
            property alias list: list
            property alias grid: grid
            width: 400; height: 400
            Column {
                id: list
                Repeater { model: 5; CheckMark { required property int index; text: "Row " + index; keyGroup: "rows" } }
                SoftButton { text: "Apart" }
            }
            Grid {
                id: grid
                x: 200
                columns: 2
                Repeater { model: 4; CheckMark { required property int index; text: "Cell " + index; keyGroup: "cells"; width: 80; height: 40 } }
            }
        }
    }
    Component {
        id: sheetOverButton
        Item {
            property alias opener: opener
            property alias sheet: sheet
            width: 300; height: 100
            SoftButton { id: opener; text: "Open" }
            SheetPopup {
                id: sheet
                contentItem: Column { SoftButton { text: "First" } SoftButton { text: "Second" } }
            }
        }
    }
    // The kit's controls that cannot be used now (a scan is running), which must still read.
    Component {
        id: disabledKit
        Column {
            width: 400
            SoftButton { text: "Choose…"; enabled: false }
            FilledButton { text: "Scan"; enabled: false }
            GhostButton { text: "Keep this"; enabled: false }
            Segmented { width: 200; enabled: false; current: "a"; options: [{ value: "a", title: "Quick scan" }, { value: "b", title: "Deep scan" }] }
        }
    }
    // What the audit must catch: an unnamed icon button, an area only a pointer reaches, a
    // faint text, and a text taller than the layout holding it.
    Component {
        id: faulty
        Item {
            width: 300; height: 100
            ToolButton { width: 24; height: 24; contentItem: Item {} }
            Item { x: 40; width: 60; height: 20; MouseArea { anchors.fill: parent; onClicked: {} } }
            Text { x: 120; text: "faint"; color: "#bbbbbb" }
            ColumnLayout { x: 200; width: 80; height: 14; Text { text: "three\nlines\ntall"; color: "black" } }
        }
    }

    TestCase {
        name: "Access"
        when: windowShown

        function auditItem(name, item) {
            const problems = []
            for (const p of Audit.unnamedControls(item))
                problems.push(name + ": unnamed control: " + p)
            for (const p of Audit.mouseOnlyAreas(item))
                problems.push(name + ": mouse only: " + p)
            for (const p of Audit.lowContrastTexts(item, AppPalette.window))
                problems.push(name + (Ui.dark ? " (dark)" : " (light)") + ": low contrast: " + p)
            // Wrapped texts take a few layout passes to settle, more on a busy machine: only
            // what still runs out after a second counts.
            for (let i = 0; i < 20 && Audit.overflowingTexts(item).length > 0; ++i)
                wait(50)
            for (const p of Audit.overflowingTexts(item))
                problems.push(name + (Ui.dark ? " (dark)" : " (light)") + ": overflow: " + p)
            return problems
        }
        function audit(name, component, properties) {
            const made = createTemporaryObject(component, root, properties || {})
            verify(made, name)
            // A sheet is audited open, through what it shows.
            if (made.open !== undefined && made.contentItem !== undefined) {
                made.open()
                tryCompare(made, "opened", true)
                wait(50)  // its layout settles once it is shown
                return auditItem(name, made.contentItem)
            }
            wait(50)
            return auditItem(name, made)
        }
        function expectNone(problems) {
            for (const p of problems)
                console.log(p)
            compare(problems.length, 0, problems.length + " problems, listed above")
        }

        function initTestCase() {
            const entry = name => "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLowerCase() + "\n"
            Fixture.writeText(".config/autostart/alpha.desktop", entry("Alpha"))
            Fixture.writeText("machine/etc/xdg/autostart/gamma.desktop", entry("Gamma"))
            App.startup.reload()
            App.junk.scan(false)
            tryVerify(() => !App.junk.isScanning && App.junk.result.present, 20000)
            App.largeFiles.chooseRoot(Ui.homePath + "/Downloads")
            App.largeFiles.chooseMinMB(1)
            App.largeFiles.scan()
            tryVerify(() => !App.largeFiles.isScanning && App.largeFiles.result.present, 20000)
            App.duplicates.chooseRoot(Ui.homePath + "/Media")
            App.duplicates.chooseMinMB(1)
            App.duplicates.scan()
            tryVerify(() => !App.duplicates.isScanning && App.duplicates.result.present, 20000)
            tryVerify(() => App.startup.userCount > 0, 20000)
        }

        function test_1_theAuditFindsEachKindOfFault() {
            const problems = audit("faulty", faulty)
            compare(problems.filter(p => p.indexOf("unnamed control") >= 0).length, 1, problems.join("\n"))
            compare(problems.filter(p => p.indexOf("mouse only") >= 0).length, 1, problems.join("\n"))
            compare(problems.filter(p => p.indexOf("low contrast") >= 0).length, 1, problems.join("\n"))
            compare(problems.filter(p => p.indexOf("overflow") >= 0).length, 1, problems.join("\n"))
        }

        function test_2_everyScreenAndSheet_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_2_everyScreenAndSheet(data) {
            Ui.dark = data.dark
            let problems = []
            const screens = { overview, junk, largeFiles, diskMap, duplicates, startup, uninstall, quarantine, settings }
            for (const name in screens)
                problems = problems.concat(audit(name, screens[name]))
            problems = problems.concat(audit("clean sheet", cleanSheet))
            problems = problems.concat(audit("uninstall sheet", uninstallSheet, {
                app: { name: "Notes Pro", path: Ui.homePath + "/Applications/Notes Pro.app", bundleID: "org.example.notespro", size: 50000, icon: "", version: "1.0" },
                leftovers: [{ path: "/x/a", name: "a", parentPath: "/x", size: 1000 }] }))
            const folders = createTemporaryObject(chooser, root)
            folders.openAt("")
            tryCompare(folders, "opened", true)
            wait(50)
            problems = problems.concat(auditItem("folder chooser", folders.contentItem))
            Ui.dark = false
            expectNone(problems)
        }

        function test_2_disabledControlsStillRead_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_2_disabledControlsStillRead(data) {
            Ui.dark = data.dark
            const problems = audit("disabled controls", disabledKit)
            Ui.dark = false
            expectNone(problems)
        }

        function test_4_aSheetKeepsTheKeyboardAndGivesItBack() {
            const made = createTemporaryObject(sheetOverButton, root)
            made.opener.forceActiveFocus(Qt.TabFocusReason)
            made.sheet.open()
            tryCompare(made.sheet, "opened", true)
            const inside = item => { for (let p = item; p; p = p.parent) if (p === made.sheet.contentItem) return true; return false }
            for (let i = 0; i < 5; ++i) {
                keyClick(Qt.Key_Tab)
                verify(inside(root.Window.activeFocusItem), "Tab " + (i + 1) + " left the sheet for " + root.Window.activeFocusItem)
            }
            made.sheet.close()
            tryCompare(made.sheet, "visible", false)
            compare(root.Window.activeFocusItem, made.opener)
        }

        function test_5_listsAndGridsMoveWithTheKeys() {
            const made = createTemporaryObject(keyedLists, root)
            const row = i => made.list.children[i]
            const cell = i => made.grid.children[i]
            row(0).forceActiveFocus(Qt.TabFocusReason)
            const steps = [
                [Qt.Key_Down, row(1)], [Qt.Key_Down, row(2)], [Qt.Key_End, row(4)],
                [Qt.Key_Down, row(4)],  // the last stays, and the button of no group is not one
                [Qt.Key_Home, row(0)], [Qt.Key_Up, row(0)], [Qt.Key_PageDown, row(4)], [Qt.Key_PageUp, row(0)]
            ]
            for (const [key, expected] of steps) {
                keyClick(key)
                compare(root.Window.activeFocusItem, expected, "after key " + key)
            }
            cell(0).forceActiveFocus(Qt.TabFocusReason)
            for (const [key, expected] of [[Qt.Key_Right, cell(1)], [Qt.Key_Down, cell(3)], [Qt.Key_Left, cell(2)], [Qt.Key_Up, cell(0)]]) {
                keyClick(key)
                compare(root.Window.activeFocusItem, expected, "in the grid after key " + key)
            }
        }

        function test_3_theQuarantineWithABatch_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_3_theQuarantineWithABatch(data) {
            if (App.quarantine.batchCount === 0) {
                App.junk.cleanAll()
                tryVerify(() => App.quarantine.batchCount > 0, 20000)
            }
            Ui.dark = data.dark
            const problems = audit("quarantine", quarantine)
            Ui.dark = false
            expectNone(problems)
        }
    }
}
