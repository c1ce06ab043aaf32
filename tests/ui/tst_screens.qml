import QtQuick
import QtTest
import KelvaneCore
import Kelvane

// The quarantine, settings, startup and disk map screens over the real controller.
Item {
    id: root
    width: 880
    height: 3000

    Component { id: quarantineComponent; QuarantineScreen { width: 880 } }
    Component { id: settingsComponent; SettingsScreen { width: 880 } }
    Component { id: startupComponent; StartupScreen { width: 880 } }
    Component { id: diskMapComponent; DiskMapScreen { width: 880 } }
    Component { id: largeComponent; LargeFilesScreen { width: 880 } }
    Component { id: duplicatesComponent; DuplicatesScreen { width: 880 } }
    Component { id: uninstallComponent; UninstallScreen { width: 880 } }
    Component { id: uninstallSheetComponent; UninstallSheet {} }
    Component { id: chooserComponent; FolderChooser {} }
    SignalSpy { id: chosenSpy; signalName: "chosen" }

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
        if (item.contentItem && item.contentItem !== item)
            return find(item.contentItem, name)
        return null
    }
    function texts(item, out) {
        if (!item)
            return out
        if (item.visible && item.text !== undefined && typeof item.text === "string")
            out.push(item.text)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            texts(children[i], out)
        return out
    }
    function daysFromNow(days) { return new Date(Date.now() + days * 86400000) }

    TestCase {
        name: "Screens"
        when: windowShown

        function test_quarantinePills() {
            const screen = createTemporaryObject(quarantineComponent, root)
            const cases = [
                [0, daysFromNow(5), "Settled", AppPalette.idle],
                [3, daysFromNow(-1), "Expired", AppPalette.danger],
                [3, daysFromNow(1.5), "Last day", AppPalette.warning],
                [3, daysFromNow(2.5), "2 days left", AppPalette.warning],
                [3, daysFromNow(6.5), "6 days left", AppPalette.idle],
            ]
            for (const [count, expires, text, tint] of cases) {
                const pill = screen.status(count, expires)
                compare(pill.text, text)
                compare(String(pill.tint), String(tint), text)
            }
        }

        function test_quarantineAfterACleanAndTheDeleteAlert() {
            const before = App.quarantine.batchCount
            App.junk.scan(false)
            tryVerify(() => !App.junk.isScanning && App.junk.result.present, 20000)
            App.junk.cleanAll()
            tryVerify(() => App.quarantine.batchCount === before + 1, 20000)
            const screen = createTemporaryObject(quarantineComponent, root)
            const shown = texts(screen, [])
            verify(shown.indexOf("Junk clean") >= 0)
            verify(shown.indexOf("Nothing in quarantine") < 0)
            screen.pendingDelete = { batchID: "x", remainingCount: 3, remainingBytes: 12000 }
            compare(screen.deleteMessage, "3 items and 12 KB will be removed from the disk. This cannot be undone.")
            screen.pendingDelete = null
        }

        function test_quarantineShowsWhatACleanLeftInPlace() {
            Fixture.writeFile(".local/state/app/changing.log", 50000, 20)
            Fixture.writeFile(".local/state/app/steady.log", 50000, 20)
            App.junk.scan(false)
            tryVerify(() => !App.junk.isScanning && App.junk.result.present, 20000)
            Fixture.writeFile(".local/state/app/changing.log", 51000, 20)  // written to since
            App.junk.cleanAll()
            tryVerify(() => App.toast.indexOf("1 item stayed where it was.") >= 0, 20000)
            const screen = createTemporaryObject(quarantineComponent, root)
            const newest = find(screen, "batchList").itemAt(0)
            verify(newest.skippedCount === 1)
            App.quarantine.review(newest.batchID)
            tryVerify(() => !App.quarantine.isLoadingReview && find(screen, "reviewList").count === 1, 20000)
            const shown = texts(screen, [])
            verify(shown.indexOf("steady.log") >= 0, shown.join(" | "))
            verify(shown.indexOf("1 item stayed where it was") >= 0)
            verify(shown.indexOf("~/.local/state/app/changing.log") >= 0)
            verify(shown.indexOf("it changed after it was reviewed, so it was left in place.") >= 0)
            App.quarantine.review("")
            compare(App.quarantine.reviewItems.count, 0)  // closed: its rows are let go
            Fixture.remove(".local/state/app/changing.log")
        }

        function test_quarantineTextsFollowCleansAndTheClock() {
            const screen = createTemporaryObject(quarantineComponent, root)
            const runs = () => find(screen, "historyCount")
            const before = App.quarantine.history.rowCount()
            Fixture.writeFile(".local/state/app/later.log", 60000, 20)
            App.junk.scan(false)
            tryVerify(() => !App.junk.isScanning && App.junk.result.present, 20000)
            App.junk.cleanAll()
            tryVerify(() => App.quarantine.history.rowCount() === before + 1, 20000)
            // The header counts the rows the screen shows, while it stays open.
            compare(runs().text, before + 1 === 1 ? "1 run" : (before + 1) + " runs")
            // Seconds old (a clean's history is written to disk after it is dated, which a busy
            // machine may take more than a second over), then minutes once the clock moves on.
            const seconds = t => /^\d+ seconds? ago$/.test(t)
            verify(texts(screen, []).some(seconds), texts(screen, []).join(" | "))
            TestClock.advance(180)
            verify(texts(screen, []).indexOf("3 minutes ago") >= 0)
            verify(!texts(screen, []).some(seconds))
            TestClock.advance(-180)
        }

        function test_folderChooserChoosesTheFolderShown() {
            const chooser = createTemporaryObject(chooserComponent, root, { title: "Choose a folder" })
            chosenSpy.target = chooser
            chosenSpy.clear()
            chooser.openAt("")
            tryCompare(chooser, "opened", true)
            compare(chooser.folder, Ui.homePath)
            const names = chooser.folders.map(f => f.name)
            verify(names.indexOf("Downloads") >= 0 && names.indexOf("Media") >= 0)
            verify(names.every(n => !n.startsWith(".")))
            compare(names.indexOf("Downloads") < names.indexOf("Media"), true)
            // Nothing is picked for the user: accepting at once chooses the folder shown.
            chooser.accept()
            compare(chosenSpy.count, 1)
            compare(chosenSpy.signalArguments[0][0], Ui.homePath)
            chooser.openAt(Ui.homePath + "/Media/../Downloads")
            compare(chooser.folder, Ui.homePath + "/Downloads")
            chooser.up()
            compare(chooser.folder, Ui.homePath)
            chooser.showHidden = true
            verify(chooser.folders.some(f => f.name === ".cache"))
            chooser.openFolder(chooser.folders.find(f => f.name === "Media").path)
            chooser.accept()
            compare(chosenSpy.signalArguments[1][0], Ui.homePath + "/Media")
        }

        function test_scheduleRowsFollowTheMode() {
            const screen = createTemporaryObject(settingsComponent, root)
            // A row's button sits in the middle of its row once the texts have wrapped.
            const reset = find(screen, "resetRules")
            const row = reset.parent
            tryVerify(() => Math.abs(reset.y + reset.height / 2 - row.height / 2) <= 1, 5000,
                      "the button is at " + reset.y + " in a row " + row.height + " high")
            App.preferences.setScheduleMode("manual")
            verify(!find(screen, "scheduleRows").visible)
            App.preferences.setScheduleMode("daily")
            verify(find(screen, "scheduleRows").visible)
            verify(!find(screen, "dayRow").visible)
            App.preferences.setScheduleMode("weekly")
            verify(find(screen, "dayRow").visible)
            verify(find(screen, "nextRun").text !== "Not scheduled")
            // The hour menu opens below itself, eight rows high, scrolled to the hour set.
            const hours = find(screen, "hourMenu")
            hours.popup.open()
            tryCompare(hours.popup, "opened", true)
            tryVerify(() => hours.popup.height <= 8 * 26 + 8, 5000, "the menu is " + hours.popup.height + " high")
            tryVerify(() => hours.popup.y >= hours.height, 5000)
            const list = hours.popup.contentItem
            const rowTop = App.preferences.schedule.hour * 26
            tryVerify(() => rowTop >= list.contentY && rowTop + 26 <= list.contentY + list.height, 5000,
                      "row " + rowTop + " outside " + list.contentY + "–" + (list.contentY + list.height))
            hours.popup.close()
            App.preferences.setScheduleMode("manual")
            compare(App.preferences.schedule.hour, 9)  // kept while hidden
        }

        function test_ignoreListAddAndRemove() {
            const screen = createTemporaryObject(settingsComponent, root)
            screen.tab = "safety"
            const before = App.preferences.settings.ignoreList.length
            App.preferences.addIgnorePath(Ui.homePath + "/Keep")
            compare(App.preferences.settings.ignoreList.length, before + 1)
            verify(texts(screen, []).indexOf("~/Keep") >= 0)
            App.preferences.removeIgnorePath(Ui.homePath + "/Keep")
            compare(App.preferences.settings.ignoreList.length, before)
            verify(texts(screen, []).indexOf("~/Keep") < 0)
        }

        function test_startupListsOfEntries() {
            const entry = name => "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLowerCase() + "\n"
            Fixture.writeText(".config/autostart/alpha.desktop", entry("Alpha"))
            Fixture.writeText(".config/autostart/beta.desktop", entry("Beta"))
            Fixture.writeText("machine/etc/xdg/autostart/gamma.desktop", entry("Gamma"))
            App.startup.reload()
            const screen = createTemporaryObject(startupComponent, root)
            compare(App.startup.userCount, 2)
            // A divider between the two rows, none after the last.
            const dividers = []
            const collect = item => {
                if (item.objectName === "startupRowDivider" && item.visible) dividers.push(item)
                for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(screen)
            compare(dividers.length, 1)
            // The machine-wide entry has a switch, so its list is not called read-only.
            verify(texts(screen, []).indexOf("Gamma") >= 0)
            verify(texts(screen, []).indexOf("Read only") < 0)
            Fixture.remove(".config/autostart")
            Fixture.remove("machine/etc/xdg/autostart")
            App.startup.reload()
        }

        // A switch that fails (a file where the parked entries go) is drawn as what is on disk:
        // still on, and the next click tries to switch it off again.
        function test_aFailedSwitchShowsTheStateOnDisk() {
            Fixture.writeText(".config/autostart/alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\nExec=alpha\n")
            Fixture.writeText(".local/share/kelvane/Disabled Launch Agents", "in the way")
            App.startup.reload()
            const screen = createTemporaryObject(startupComponent, root)
            const toggle = find(screen, "startupSwitch")
            verify(toggle.checked)
            mouseClick(toggle)
            verify(App.toast.length > 0)
            verify(App.toast.indexOf("will be disabled") < 0)
            verify(toggle.checked)
            compare(find(screen, "enabledTile").value, "1")
            Fixture.remove(".local/share/kelvane/Disabled Launch Agents")
            mouseClick(toggle)
            tryVerify(() => !toggle.checked)
            compare(find(screen, "enabledTile").value, "0")
            Fixture.remove(".config/autostart")
            Fixture.remove(".local/share/kelvane/Disabled Launch Agents")
            App.startup.reload()
        }

        function test_startupWithoutAgents() {
            const screen = createTemporaryObject(startupComponent, root)
            compare(find(screen, "enabledTile").value, "0")
            compare(find(screen, "enabledTile").detail, "of 0 login items")
            verify(texts(screen, []).indexOf("No login items") >= 0)
        }

        function test_largeFilesSelectionFollowsTheResult() {
            const screen = createTemporaryObject(largeComponent, root)
            compare(find(screen, "largeFooter").text, "No files selected")
            App.largeFiles.chooseRoot(Ui.homePath + "/Downloads")
            App.largeFiles.chooseMinMB(1)
            App.largeFiles.scan()
            tryVerify(() => !App.largeFiles.isScanning && App.largeFiles.result.present, 20000)
            const items = App.largeFiles.items
            compare(items.count, 2)
            compare(find(screen, "largeCountLine").text, "2 items over 1 MB in ~/Downloads")
            verify(!find(screen, "largeMoveButton").enabled)
            const first = items.get(0)
            // Ticked on the screen, as the user ticks it.
            const box = [find(screen, "tick:" + first.path)]
            verify(box[0] !== null)
            mouseClick(box[0])
            tryVerify(() => App.largeFiles.tickedCount === 1, 5000)
            verify(box[0].checked)
            // Cleared by the controller, the box follows.
            App.largeFiles.clearTicks()
            verify(!box[0].checked)
            mouseClick(box[0])
            tryVerify(() => App.largeFiles.tickedCount === 1, 5000)
            compare(find(screen, "largeFooter").text, "1 item selected, " + Ui.bytes(first.size))
            compare(find(screen, "largeCaption").text, Ui.bytes(first.size) + " of " + Ui.bytes(screen.total) + " selected.")
            verify(find(screen, "largeMoveButton").enabled)
            App.largeFiles.chooseMinMB(1024)  // the result keeps naming the limit it was made with
            compare(find(screen, "largeCountLine").text, "2 items over 1 MB in ~/Downloads")
            // A clean that moves the ticked file changes the count, so the ticks are pruned.
            App.largeFiles.cleanTicked()
            tryVerify(() => items.count === 1, 20000)
            compare(App.largeFiles.tickedCount, 0)
            compare(find(screen, "largeFooter").text, "No files selected")
            App.largeFiles.chooseMinMB(100)
        }

        function test_duplicateKeepersAndSelectAll() {
            const screen = createTemporaryObject(duplicatesComponent, root)
            App.duplicates.chooseRoot(Ui.homePath + "/Media")
            App.duplicates.chooseMinMB(1)
            App.duplicates.scan()
            tryVerify(() => !App.duplicates.isScanning && App.duplicates.result.present, 20000)
            verify(find(screen, "duplicateScanLine").text.indexOf(" files of at least 1 MB checked in ~/Media") > 0)
            const groups = App.duplicates.groups
            compare(groups.count, 1)
            let group = groups.get(0)
            compare(group.files.length, 3)
            compare(group.keeperPath, group.files[0].path)
            App.duplicates.tickAllExtraCopies()
            compare(App.duplicates.tickedCount, 2)
            group = groups.get(0)
            verify(!group.files[0].ticked && group.files[1].ticked && group.files[2].ticked)
            compare(find(screen, "groupStatus").text, "2 items to remove")
            // Keeping the second copy unticks it; the old keeper stays unticked.
            App.duplicates.keep(group.id, group.files[1].path)
            group = groups.get(0)
            compare(group.keeperPath, group.files[1].path)
            verify(group.files[1].isKeeper && !group.files[1].ticked && !group.files[0].ticked)
            compare(App.duplicates.tickedCount, 1)
            // The kept copy cannot be ticked, whoever asks.
            App.duplicates.tick(group.files[1].path, true)
            compare(App.duplicates.tickedCount, 1)
            compare(find(screen, "duplicateFooter").text, "1 item selected, " + Ui.bytes(group.size))
            // Removing the group drops its choices.
            App.duplicates.tick(group.files[0].path, true)
            App.duplicates.cleanTicked()
            tryVerify(() => groups.count === 0, 20000)
            compare(App.duplicates.tickedCount, 0)
        }

        function test_uninstallSearchAndSheet() {
            const screen = createTemporaryObject(uninstallComponent, root)
            tryVerify(() => !App.applications.isLoading && App.applications.count === 1, 20000)
            screen.search = "   "
            compare(App.applications.matchingCount, 1)
            screen.search = "nothing like it"
            compare(App.applications.matchingCount, 0)
            compare(find(screen, "appCount").text, "0 of 1")
            verify(texts(screen, []).indexOf("No application matches “nothing like it”.") >= 0)
            // Centred in the list's width, with its 36 points above and below.
            // The list lays its rows out in a later polish pass; on a busy machine that may
            // come after these lines, so each figure is awaited.
            const noMatch = find(screen, "noMatch")
            tryVerify(() => noMatch.width === noMatch.parent.width, 5000,
                      noMatch.width + " ≠ " + noMatch.parent.width)
            const column = find(noMatch, "emptyStateColumn")
            tryCompare(column, "y", 36, 5000)
            tryVerify(() => noMatch.height === column.height + 72, 5000, noMatch.height + " ≠ " + column.height + " + 72")
            const title = column.children[1]
            tryVerify(() => title.mapToItem(noMatch, title.width / 2, 0).x === noMatch.width / 2, 5000,
                      "the title's centre is at " + title.mapToItem(noMatch, title.width / 2, 0).x
                      + ", the list's at " + noMatch.width / 2)
            screen.search = "NOTES"
            compare(App.applications.matchingCount, 1)

            const app = App.applications.apps.get(0)
            const sheet = createTemporaryObject(uninstallSheetComponent, root, { app: app,
                leftovers: [{ path: "/x/a", name: "a", parentPath: "/x", size: 1000 },
                            { path: "/x/b", name: "b", parentPath: "/x", size: 3000 }] })
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.chosen.length, 2)  // every leftover starts ticked
            verify(!find(sheet.contentItem, "confirmUninstall").enabled)
            sheet.selected = {}
            compare(find(sheet.contentItem, "uninstallSummary").text, Ui.bytes(app.size) + " app · 0 KB leftovers")
            sheet.close()
            // The screen's own sheet opens and closes with the pending uninstall, both ways.
            screen.pending = { app: app, leftovers: [] }
            tryVerify(() => screen.sheet.opened)
            screen.pending = null
            tryVerify(() => !screen.sheet.visible)
            screen.pending = { app: app, leftovers: [] }
            tryVerify(() => screen.sheet.opened)
            screen.sheet.close()
            tryVerify(() => screen.pending === null)
        }

        function test_diskMapMapsHomeOnFirstView() {
            const screen = createTemporaryObject(diskMapComponent, root)
            verify(screen.isScanning)
            tryVerify(() => !screen.isScanning && screen.current !== null, 20000)
            verify(find(screen, "treemapCard").visible)
            compare(screen.trail.length, 1)
            const folder = screen.current.children.find(c => c.isDirectory)
            screen.open(folder)
            tryVerify(() => !screen.isScanning, 20000)
            verify(screen.trail.length === 2 || screen.selected !== null)
            screen.goBack(0)
            compare(screen.trail.length, 1)
            compare(screen.selected, null)
        }
    }
}
