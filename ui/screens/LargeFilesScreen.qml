import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// The biggest single files under one folder; nothing is ticked for the user.
ColumnLayout {
    id: screen
    objectName: "largeFilesScreen"
    spacing: 20

    property bool showConfirm: false

    // The ticks live in the controller, so every front end moves the same files.
    readonly property int itemCount: App.largeFiles.result.itemCount
    readonly property real total: App.largeFiles.result.totalBytes
    // The files' sizes: more than what moving them frees where they share their blocks.
    readonly property real sizeTotal: App.largeFiles.result.sizeBytes
    readonly property real selectedBytes: App.largeFiles.tickedBytes

    FolderChooser {
        id: chooser
        title: "Choose a folder"
        acceptLabel: "Use this folder"
        onChosen: path => App.largeFiles.chooseRoot(path)
    }

    PageHeader {
        eyebrow: "Large files"
        title: "The big stuff"
        subtitle: "The files that quietly took your space. Nothing is selected for you."
        SoftButton { text: "Choose…"; symbol: "folder"; onClicked: chooser.openAt(App.largeFiles.root) }
        FilledButton { text: "Scan"; symbol: "magnifyingglass"; enabled: !App.largeFiles.isScanning; onClicked: App.largeFiles.scan() }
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
                PlainText { text: Ui.shortPath(App.largeFiles.root); color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideMiddle; Layout.fillWidth: true }
                GhostButton { text: "Change…"; onClicked: chooser.openAt(App.largeFiles.root) }
            }
            RowDivider {}
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                PlainText { text: "Larger than"; color: AppPalette.secondary; font.pixelSize: 13 }
                Segmented {
                    Accessible.name: "Larger than"
                    Layout.preferredWidth: 300
                    options: [{ value: "50", title: "50 MB" }, { value: "100", title: "100 MB" }, { value: "500", title: "500 MB" }, { value: "1000", title: "1 GB" }]
                    current: String(App.largeFiles.minMB)
                    onChosen: value => App.largeFiles.chooseMinMB(Number(value))
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    visible: App.largeFiles.result.present
                    text: App.largeFiles.result.scannedFiles + " files checked" + (App.largeFiles.result.unreadableFolders > 0 ? " · " + Ui.unreadableFolders(App.largeFiles.result.unreadableFolders) : "")
                    color: AppPalette.tertiary; font.pixelSize: 13
                }
            }
        }
    }

    CardSurface {
        visible: App.largeFiles.isScanning
        padding: 14
        RowLayout {
            width: parent.width
            spacing: 10
            Spinner {}
            PlainText { text: "Checked " + Ui.fileCount(App.largeFiles.progressFiles) + "…"; color: AppPalette.secondary; font.pixelSize: 13; Layout.fillWidth: true }
            SoftButton { text: "Stop"; onClicked: App.largeFiles.stop() }
        }
    }

    CardSurface {
        objectName: "largeResults"
        visible: App.largeFiles.result.present
        padding: 15
        ColumnLayout {
            width: parent.width
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                spacing: 12
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    PlainText { text: Ui.bytes(screen.sizeTotal); color: AppPalette.label; font.pixelSize: 17; font.weight: Font.DemiBold; Layout.fillWidth: true }
                    PlainText { objectName: "largeCountLine"; text: Ui.fileCount(screen.itemCount) + " over " + Ui.threshold(App.largeFiles.result.minMB) + " in " + Ui.shortPath(App.largeFiles.result.root); elide: Text.ElideMiddle; Layout.fillWidth: true; color: AppPalette.tertiary; font.pixelSize: 13 }
                }
                GhostButton {
                    text: "Select all"
                    enabled: screen.itemCount > 0
                    onClicked: App.largeFiles.tickAll()
                }
                GhostButton { text: "Clear"; enabled: App.largeFiles.tickedCount > 0; onClicked: App.largeFiles.clearTicks() }
            }
            ColumnLayout {
                visible: screen.sizeTotal >= 1
                spacing: 6
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                SpaceChart {
                    visible: screen.total >= 1
                    barHeight: 8
                    showLegend: false
                    totalOverride: screen.total
                    segments: screen.selectedBytes > 0
                        ? [{ id: "selected", label: "Selected", bytes: screen.selectedBytes, color: AppPalette.accent },
                           { id: "remaining", label: "Not selected", bytes: Math.max(screen.total - screen.selectedBytes, 0), color: ChartPalette.muted }]
                        : [{ id: "found", label: "Found", bytes: screen.total, color: ChartPalette.large }]
                }
                PlainText {
                    objectName: "largeCaption"
                    text: screen.selectedBytes > 0 ? Ui.bytes(screen.selectedBytes) + " of " + Ui.bytes(screen.total) + " selected."
                        : screen.total < screen.sizeTotal
                        ? Ui.bytes(screen.total) + " of it can be freed; the rest is shared with other files or snapshots. Tick the files you want to review."
                        : "All of this can be freed. Tick the files you want to review."
                    wrapMode: Text.WordWrap; Layout.fillWidth: true
                    color: AppPalette.tertiary; font.pixelSize: 12
                }
            }
            ListView {
                visible: screen.itemCount > 0
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 380)
                clip: true
                model: App.largeFiles.items
                ScrollBar.vertical: ScrollBar {}
                delegate: ColumnLayout {
                    required property var model
                    readonly property var modelData: model
                    width: ListView.view.width
                    spacing: 0
                    RowLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        Layout.topMargin: 7
                        Layout.bottomMargin: 7
                        CheckMark {
                            objectName: "tick:" + modelData.path
                            keyGroup: "largeFiles"
                            checked: modelData.ticked
                            // Asks, then shows the controller's answer again.
                            onToggled: { App.largeFiles.tick(modelData.path, checked); checked = Qt.binding(() => modelData.ticked) }
                            Accessible.name: Ui.shortPath(modelData.path)
                        }
                        SymbolImage { symbol: "doc"; size: 13; Layout.preferredWidth: 14 }
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            // The check box says the whole path already.
                            Text { text: modelData.name; color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                            Text { text: Ui.shortPath(modelData.parentPath); color: AppPalette.tertiary; font.pixelSize: 11; elide: Text.ElideMiddle; Layout.fillWidth: true }
                        }
                        SizeFigure { size: modelData.size; reclaimable: modelData.reclaimable; estimated: modelData.estimated; Layout.preferredWidth: 110 }
                        PlainText { text: Ui.date(modelData.modified); color: AppPalette.tertiary; font.pixelSize: 11; horizontalAlignment: Text.AlignRight; elide: Text.ElideRight; Layout.preferredWidth: 150 }
                        ToolButton {
                            implicitWidth: 22; implicitHeight: 22
                            background: Item {}
                            contentItem: SymbolImage { symbol: "arrow.up.forward.app"; size: 12 }
                            ToolTip.visible: hovered
                            ToolTip.text: "Show in Files"
                            Accessible.name: "Show " + Ui.shortPath(modelData.path) + " in Files"
                            onClicked: Ui.reveal(modelData.path)
                        }
                    }
                    RowDivider {}
                }
            }
            EmptyState {
                // Only when the scan found nothing: a list the budget cut and a clean emptied
                // says so below instead.
                visible: screen.itemCount === 0 && App.largeFiles.result.moreCount === 0
                icon: "Check"
                title: "Nothing over the limit"
                message: "No files this large were found in the chosen folder."
            }
            SoftButton {
                visible: screen.itemCount === 0 && App.largeFiles.result.moreCount > 0
                text: "Scan Again"
                symbol: "arrow.clockwise"
                enabled: !App.largeFiles.isScanning
                onClicked: App.largeFiles.scan()
            }
            PlainText {
                objectName: "largeLimitNote"
                visible: text.length > 0
                text: App.largeFiles.result.limitNote
                color: AppPalette.secondary; font.pixelSize: 12; Layout.topMargin: 8
                wrapMode: Text.WordWrap; Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 12
                PlainText {
                    objectName: "largeFooter"
                    readonly property bool any: App.largeFiles.tickedCount > 0
                    text: any ? Ui.fileCount(App.largeFiles.tickedCount) + " selected, " + Ui.bytes(screen.selectedBytes) : "No files selected"
                    color: any ? AppPalette.label : AppPalette.tertiary
                    font.pixelSize: 13; font.weight: Font.Medium; Layout.fillWidth: true
                }
                FilledButton {
                    objectName: "largeMoveButton"
                    text: "Move to Quarantine"
                    enabled: App.largeFiles.tickedCount > 0 && !App.isCleaning
                    onClicked: screen.showConfirm = true
                }
            }
        }
    }

    CardSurface {
        visible: !App.largeFiles.result.present && !App.largeFiles.isScanning
        padding: 16
        EmptyState {
            width: parent.width
            icon: "Search"
            title: "No folder scanned yet"
            message: "Pick a folder and a size limit. Kelvane skips personal, synced and system folders."
            actionTitle: "Scan Downloads"
            hasAction: true
            onAction: App.largeFiles.scan()
        }
    }

    ConfirmCleanSheet {
        shown: screen.showConfirm
        title: "Move " + Ui.bytes(screen.selectedBytes) + " to Quarantine?"
        itemCount: App.largeFiles.tickedCount
        preview: App.largeFiles.tickedPreview
        retentionDays: App.preferences.settings.retentionDays
        onConfirmed: {
            App.largeFiles.cleanTicked()
            screen.showConfirm = false
        }
        onDismissed: screen.showConfirm = false
    }
}
