import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// Byte-identical files: one copy per group is always kept; the extra copies can be removed.
ColumnLayout {
    id: screen
    objectName: "duplicatesScreen"
    spacing: 20

    property bool showConfirm: false

    // The groups come with the controller's choices: each file says whether it is the kept
    // copy and whether it is ticked; the choices themselves live in the controller.
    readonly property int groupCount: App.duplicates.result.groupCount
    readonly property real selectedBytes: App.duplicates.tickedBytes
    readonly property real copyBytes: App.duplicates.result.copyBytes
    readonly property real reclaimable: App.duplicates.result.reclaimableBytes
    function toggle(path, on) { App.duplicates.tick(path, on) }
    function keep(group, path) { App.duplicates.keep(group.id, path) }
    function selectAllExtraCopies() { App.duplicates.tickAllExtraCopies() }

    FolderChooser {
        id: chooser
        title: "Choose a folder"
        acceptLabel: "Use this folder"
        onChosen: path => App.duplicates.chooseRoot(path)
    }

    PageHeader {
        eyebrow: "Duplicates"
        title: "One copy is enough"
        subtitle: "Identical files, matched by content. One copy always stays."
        SoftButton { text: "Choose…"; symbol: "folder"; onClicked: chooser.openAt(App.duplicates.root) }
        FilledButton { text: "Scan"; symbol: "magnifyingglass"; enabled: !App.duplicates.isScanning; onClicked: App.duplicates.scan() }
    }

    CardSurface {
        padding: 14
        ColumnLayout {
            width: parent.width
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SymbolImage { symbol: "folder"; tint: AppPalette.secondary; size: 15 }
                PlainText { text: Ui.shortPath(App.duplicates.root); color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideMiddle; Layout.fillWidth: true }
                GhostButton { text: "Change…"; onClicked: chooser.openAt(App.duplicates.root) }
            }
            RowDivider {}
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                PlainText { text: "At least"; color: AppPalette.secondary; font.pixelSize: 13 }
                Segmented {
                    Accessible.name: "At least"
                    Layout.preferredWidth: 300
                    options: [{ value: "1", title: "1 MB" }, { value: "5", title: "5 MB" }, { value: "50", title: "50 MB" }, { value: "100", title: "100 MB" }]
                    current: String(App.duplicates.minMB)
                    onChosen: value => App.duplicates.chooseMinMB(Number(value))
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    visible: App.duplicates.result.present
                    objectName: "duplicateScanLine"
                    text: App.duplicates.result.scannedFiles + " files of at least " + Ui.threshold(App.duplicates.result.minMB) + " checked in "
                          + Ui.shortPath(App.duplicates.result.root) + (App.duplicates.result.unreadableFolders > 0 ? " · " + Ui.unreadableFolders(App.duplicates.result.unreadableFolders) : "")
                    color: AppPalette.tertiary; font.pixelSize: 13
                }
            }
        }
    }

    CardSurface {
        visible: App.duplicates.isScanning
        padding: 14
        RowLayout {
            width: parent.width
            spacing: 10
            Spinner {}
            PlainText { text: "Checked " + App.duplicates.progressFiles + " files…"; color: AppPalette.secondary; font.pixelSize: 13; Layout.fillWidth: true }
            SoftButton { text: "Stop"; onClicked: App.duplicates.stop() }
        }
    }

    CardSurface {
        visible: screen.groupCount > 0
        padding: 18
        ColumnLayout {
            width: parent.width
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                spacing: 24
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    SectionLabel { text: "Reclaimable" }
                    PlainText { text: Ui.bytes(screen.reclaimable); color: AppPalette.label; font.pixelSize: 24; font.weight: Font.DemiBold }
                    PlainText {
                        text: Ui.counted(screen.groupCount, "group", "groups") + ", " + Ui.counted(App.duplicates.result.fileCount, "file", "files")
                        color: AppPalette.tertiary; font.pixelSize: 13; Layout.fillWidth: true
                    }
                }
                StatTile { title: "Skipped"; value: String(App.duplicates.result.skippedHardLinks); detail: "hard links"; Layout.fillWidth: false }
                StatTile { title: "Protected"; value: String(App.duplicates.result.skippedProtected); detail: "left alone"; Layout.fillWidth: false }
            }
            PlainText {
                objectName: "duplicatesLimitNote"
                visible: text.length > 0
                text: App.duplicates.result.limitNote
                color: AppPalette.warning; font.pixelSize: 12
                wrapMode: Text.WordWrap; Layout.fillWidth: true
            }
            ColumnLayout {
                visible: screen.copyBytes >= 1
                spacing: 8
                Layout.fillWidth: true
                SpaceChart {
                    barHeight: 8
                    showLegend: false
                    totalOverride: screen.copyBytes
                    segments: [{ id: "reclaimable", label: "Can be freed", bytes: screen.reclaimable, color: ChartPalette.duplicates },
                               { id: "kept", label: "Kept copies", bytes: Math.max(screen.copyBytes - screen.reclaimable, 0), color: ChartPalette.muted }]
                }
                PlainText {
                    text: App.duplicates.canShare ? "The violet part is what you can free. One copy in each group stays, or every copy stays and they share one storage."
                                                  : "The violet part is what you can free. One copy in each group stays."
                    color: AppPalette.tertiary; font.pixelSize: 13
                    wrapMode: Text.WordWrap; Layout.fillWidth: true
                }
            }
        }
    }

    Repeater {
        model: App.duplicates.shownGroups
        CardSurface {
            id: groupCard
            required property var model
            required property int index
            readonly property var modelData: model
            readonly property string keeperPath: modelData.keeperPath
            readonly property int ticked: modelData.files.filter(f => f.ticked).length
            padding: 14
            ColumnLayout {
                width: parent.width
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    spacing: 10
                    SymbolImage { symbol: "doc.on.doc"; tint: AppPalette.secondary; size: 15; Layout.preferredWidth: 20 }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        PlainText { text: groupCard.modelData.files.length + " identical copies"; color: AppPalette.label; font.pixelSize: 15; font.weight: Font.DemiBold; Layout.fillWidth: true }
                        PlainText {
                            objectName: "groupSize"
                            text: Ui.bytes(groupCard.modelData.size) + " each" + (groupCard.modelData.sharesStorage ? " · their storage is shared already" : "")
                            color: AppPalette.tertiary; font.pixelSize: 12
                        }
                    }
                    PlainText {
                        objectName: "groupStatus"
                        text: groupCard.modelData.sharesStorage ? "Frees nothing"
                            : groupCard.ticked > 0 ? Ui.fileCount(groupCard.ticked) + " to remove" : "Keep one"
                        color: groupCard.ticked > 0 ? AppPalette.warning : AppPalette.tertiary
                        font.pixelSize: 12
                        font.weight: groupCard.ticked > 0 ? Font.Medium : Font.Normal
                    }
                }
                Repeater {
                    model: groupCard.modelData.files
                    ColumnLayout {
                        id: copyRow
                        required property var modelData
                        required property int index
                        readonly property bool isKeeper: modelData.isKeeper
                        spacing: 0
                        Layout.fillWidth: true
                        RowLayout {
                            spacing: 9
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            Layout.bottomMargin: 6
                            CheckMark {
                                checked: copyRow.modelData.ticked
                                enabled: !copyRow.isKeeper
                                opacity: copyRow.isKeeper ? 0.35 : 1
                                // Asks, then shows the controller's answer again.
                                onToggled: { screen.toggle(copyRow.modelData.path, checked); checked = Qt.binding(() => copyRow.modelData.ticked) }
                                Accessible.name: Ui.shortPath(copyRow.modelData.path)
                                Accessible.description: copyRow.isKeeper ? "The copy that stays" : ""
                                keyGroup: "copies"
                            }
                            ColumnLayout {
                                spacing: 1
                                Layout.fillWidth: true
                                // The check box says the whole path already.
                                Text { text: copyRow.modelData.name; color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                                Text { text: Ui.shortPath(copyRow.modelData.parentPath); color: AppPalette.tertiary; font.pixelSize: 11; elide: Text.ElideMiddle; Layout.fillWidth: true }
                            }
                            PlainText {
                                // A copy that shares blocks with the others gives back less.
                                visible: !copyRow.isKeeper && !groupCard.modelData.sharesStorage && copyRow.modelData.reclaimable < copyRow.modelData.size
                                text: copyRow.modelData.reclaimable < 1 ? "frees nothing" : "frees " + Ui.bytes(copyRow.modelData.reclaimable)
                                color: AppPalette.tertiary; font.pixelSize: 11
                            }
                            PlainText { text: Ui.date(copyRow.modelData.modified); color: AppPalette.tertiary; font.pixelSize: 11; Layout.leftMargin: 6 }
                            Pill { visible: copyRow.isKeeper; text: "Kept"; tint: AppPalette.success; symbol: "checkmark" }
                            GhostButton { visible: !copyRow.isKeeper; text: "Keep this"; Accessible.name: "Keep " + Ui.shortPath(copyRow.modelData.path); onClicked: screen.keep(groupCard.modelData, copyRow.modelData.path) }
                            ToolButton {
                                implicitWidth: 22; implicitHeight: 22
                                background: Item {}
                                contentItem: SymbolImage { symbol: "arrow.up.forward.app"; size: 12 }
                                ToolTip.visible: hovered
                                ToolTip.text: "Show in Files"
                                Accessible.name: "Show " + Ui.shortPath(copyRow.modelData.path) + " in Files"
                                onClicked: Ui.reveal(copyRow.modelData.path)
                            }
                        }
                        RowDivider { visible: copyRow.index < groupCard.modelData.files.length - 1 }
                    }
                }
            }
        }
    }

    RowLayout {
        visible: App.duplicates.shownGroups.shown < App.duplicates.shownGroups.total
        spacing: 12
        Layout.leftMargin: 4; Layout.rightMargin: 4
        PlainText {
            objectName: "groupPage"
            text: "Showing " + Ui.integer(App.duplicates.shownGroups.shown) + " of " + Ui.integer(App.duplicates.shownGroups.total) + " groups."
            color: AppPalette.tertiary; font.pixelSize: 13
        }
        SoftButton { text: "Show More"; onClicked: App.duplicates.shownGroups.showMore() }
    }

    CardSurface {
        visible: screen.groupCount > 0
        padding: 14
        RowLayout {
            width: parent.width
            spacing: 12
            PlainText {
                objectName: "duplicateFooter"
                readonly property bool any: App.duplicates.tickedCount > 0
                text: any ? Ui.fileCount(App.duplicates.tickedCount) + " selected, " + Ui.bytes(screen.selectedBytes) : "Tick the extra copies you want to remove."
                color: any ? AppPalette.label : AppPalette.tertiary
                font.pixelSize: 13; font.weight: Font.Medium; Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            SoftButton { text: "Select all extra copies"; onClicked: screen.selectAllExtraCopies() }
            // Where the file system can, the copies stay and give their space back all the same.
            SoftButton {
                objectName: "shareStorage"
                visible: App.duplicates.canShare
                text: "Share Storage"
                symbol: "link"
                enabled: App.duplicates.tickedCount > 0 && !App.isCleaning && !App.duplicates.isSharing
                Accessible.description: enabled ? "Every copy stays where it is; the copies share one storage" : "Unavailable"
                onClicked: App.duplicates.shareTicked()
            }
            FilledButton { text: "Move to Quarantine"; enabled: App.duplicates.tickedCount > 0 && !App.isCleaning && !App.duplicates.isSharing; onClicked: screen.showConfirm = true }
        }
    }

    CardSurface {
        // The groups the cap left out wait for the next scan: never "none found".
        visible: App.duplicates.result.present && screen.groupCount === 0 && App.duplicates.result.moreGroups > 0 && !App.duplicates.isScanning
        padding: 16
        EmptyState {
            objectName: "moreDuplicates"
            width: parent.width
            icon: "Copy"
            title: "More duplicates to review"
            message: App.duplicates.result.limitNote
            actionTitle: "Scan Again"
            hasAction: true
            onAction: App.duplicates.scan()
        }
    }

    CardSurface {
        visible: App.duplicates.result.present && screen.groupCount === 0 && App.duplicates.result.moreGroups === 0 && !App.duplicates.isScanning
        padding: 16
        EmptyState {
            width: parent.width
            icon: "Check"
            title: App.duplicates.result.skippedHardLinks < 1 ? "No duplicates found" : "No removable duplicates"
            message: App.duplicates.result.skippedHardLinks < 1 ? "No identical files of at least " + Ui.threshold(App.duplicates.result.minMB) + " were found in "
                + (App.duplicates.result.root === Ui.homePath ? "your home folder" : Ui.shortPath(App.duplicates.result.root)) + "."
                : "Files that share content through hard links were left alone."
        }
    }

    CardSurface {
        visible: !App.duplicates.result.present && !App.duplicates.isScanning
        padding: 16
        EmptyState {
            width: parent.width
            icon: "Copy"
            title: "No folder scanned yet"
            message: "Choose a folder. Kelvane groups files by size and then compares their contents."
            actionTitle: "Scan Downloads"
            hasAction: true
            onAction: App.duplicates.scan()
        }
    }

    ConfirmCleanSheet {
        shown: screen.showConfirm
        title: "Move " + Ui.bytes(screen.selectedBytes) + " to Quarantine?"
        itemCount: App.duplicates.tickedCount
        preview: App.duplicates.tickedPreview
        retentionDays: App.preferences.settings.retentionDays
        onConfirmed: {
            App.duplicates.cleanTicked()
            screen.showConfirm = false
        }
        onDismissed: screen.showConfirm = false
    }
}
