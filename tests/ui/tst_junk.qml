import QtQuick
import QtTest
import KelvaneCore
import Kelvane

// The junk screen and its clean confirmation over the real controller.
Item {
    id: root
    width: 880
    height: 3000

    Component { id: junkComponent; JunkScreen { width: 880 } }
    Component { id: sheetComponent; ConfirmCleanSheet {} }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const children = item.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item) {
            const found = find(item.contentItem, name)
            if (found)
                return found
        }
        return null
    }
    function findAll(item, predicate, out) {
        if (!item)
            return out
        if (predicate(item))
            out.push(item)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            findAll(children[i], predicate, out)
        return out
    }

    TestCase {
        name: "JunkScreen"
        when: windowShown

        function test_1_beforeAnyScan() {
            const junk = createTemporaryObject(junkComponent, root)
            const clean = find(junk, "cleanButton")
            compare(clean.text, "Clean…")
            verify(!clean.enabled)
            compare(find(junk, "summaryTotal").text, "Not scanned")
            compare(find(junk, "summaryDetail").text, "Run a scan to see what can be removed.")
        }

        function test_2_afterAScanTheCleanButtonNamesTheTotal() {
            App.junk.scan(false)
            tryVerify(() => !App.junk.isScanning && App.junk.result.present, 20000)
            const junk = createTemporaryObject(junkComponent, root)
            const clean = find(junk, "cleanButton")
            compare(clean.text, "Clean " + Ui.bytes(App.junk.result.totalBytes))
            verify(clean.enabled)
            const groups = App.junk.groups
            let withItems = 0
            for (let row = 0; row < groups.count; ++row)
                withItems += groups.get(row).rules.filter(r => r.itemCount > 0).length
            verify(withItems >= 3)  // thumbnails, logs and installers at least
            compare(find(junk, "summaryDetail").text, "Across " + withItems + " rule folders.")
        }

        function test_3_oneGroupUnfoldedAtATimeWithAnEightyRowLimit() {
            const junk = createTemporaryObject(junkComponent, root)
            const groups = []
            for (let row = 0; row < App.junk.groups.count; ++row)
                groups.push(App.junk.groups.get(row))
            const system = groups.find(g => g.group === "system")
            verify(system.itemCount > 200)  // the 200 thumbnails and the log at least
            const isRow = i => i.visible && i.item !== undefined && i.item !== null && i.item.path !== undefined
            const overflows = () => findAll(junk, i => i.visible && i.text !== undefined && String(i.text).startsWith("Showing 80 of "), [])
            junk.expandedGroup = "system"
            tryVerify(() => overflows().length === 1 && findAll(junk, isRow, []).length === 80, 5000,
                      overflows().length + " notes, " + findAll(junk, isRow, []).length + " rows")
            compare(overflows()[0].text, "Showing 80 of " + system.itemCount + " items. Clean moves all of them.")

            const other = groups.find(g => g.group !== "system" && g.itemCount > 0)
            verify(other !== undefined)
            junk.expandedGroup = other.group
            // The first group folded.
            tryVerify(() => findAll(junk, isRow, []).length === Math.min(other.itemCount, 80), 5000,
                      findAll(junk, isRow, []).length + " rows")
            tryVerify(() => overflows().length === (other.itemCount > 80 ? 1 : 0), 5000)
        }

        function test_4_aSwitchedOffRuleSaysOffAndStaysReadable() {
            App.junk.setRuleEnabled("user-temp", false)
            const junk = createTemporaryObject(junkComponent, root)
            const rows = findAll(junk, i => i.rule !== undefined && i.rule !== null && i.rule.ruleID === "user-temp", [])
            compare(rows.length, 1)
            // Told by its words and the quieter colour of its name, never faded below reading.
            compare(rows[0].opacity, 1)
            const off = findAll(rows[0], i => i.text === "Off", [])
            compare(off.length, 1)
            const name = findAll(rows[0], i => i.text === rows[0].rule.name, [])
            compare(String(name[0].color), String(AppPalette.tertiary))
            App.junk.setRuleEnabled("user-temp", true)
        }

        function test_5_theSheetNeedsTheReviewTickAndAnswersItsKeys() {
            const items = []
            for (let i = 0; i < 40; ++i)
                items.push({ path: "/tmp/x/f" + i, size: 1000, kind: "file" })
            const sheet = createTemporaryObject(sheetComponent, root, { title: "Clean 41 KB?", itemCount: 41, preview: items })
            const confirmed = createTemporaryQmlObject('import QtTest; SignalSpy { signalName: "confirmed" }', root)
            confirmed.target = sheet
            sheet.open()
            tryCompare(sheet, "opened", true)
            const move = find(sheet.contentItem, "moveButton")
            verify(!move.enabled)
            compare(find(sheet.contentItem, "moreLine").text, "and 1 more")
            keyClick(Qt.Key_Return)
            compare(confirmed.count, 0)
            mouseClick(find(sheet.contentItem, "reviewedBox"))
            verify(move.enabled)
            keyClick(Qt.Key_Return)
            compare(confirmed.count, 1)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }
    }
}
