import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// The junk scan's result rule by rule: switches, what each group would remove, and the clean.
ColumnLayout {
    id: junk
    objectName: "junkScreen"
    spacing: 20

    property bool showConfirm: false
    property string expandedGroup: ""

    readonly property int itemCount: App.junk.result.itemCount
    readonly property bool hasResult: App.junk.result.present
    readonly property real totalBytes: hasResult ? App.junk.result.totalBytes : 0
    // The groups' shares, each in its group's chart colour.
    readonly property var chartSegments: App.junk.chartSegments.map(s => ({ id: s.id, label: s.label, bytes: s.bytes, color: ChartPalette[s.slot] }))
    readonly property int rulesWithItems: App.junk.rulesWithFindings
    readonly property string summaryDetail: !hasResult ? "Run a scan to see what can be removed."
        : App.junk.result.cancelled ? "The last scan was stopped."
        : totalBytes !== 0 ? "Across " + rulesWithItems + " rule folders."
              + (App.junk.result.moreCount > 0 ? " " + Ui.fileCount(App.junk.result.moreCount) + " more are left out of the lists; clean these, then scan again." : "")
        : App.junk.result.moreCount > 0 ? "The listed items are cleaned; " + Ui.fileCount(App.junk.result.moreCount) + " more were left out of the lists. Scan again to see them."
        : "Nothing was found in the folders you allow."
    readonly property bool hasLastScan: !isNaN(App.junk.lastScanDate.getTime())

    PageHeader {
        eyebrow: "Junk"
        title: "Clear the clutter"
        subtitle: "Caches, logs and temporary files. They rebuild when needed."
        SoftButton {
            text: "Rescan"
            symbol: "arrow.clockwise"
            enabled: !App.junk.isScanning
            onClicked: App.junk.scan(false)
        }
        FilledButton {
            objectName: "cleanButton"
            text: junk.itemCount > 0 ? "Clean " + Ui.bytes(junk.totalBytes) : "Clean…"
            enabled: junk.itemCount > 0 && !App.junk.isScanning && !App.isCleaning
            onClicked: junk.showConfirm = true
        }
    }

    CardSurface {
        visible: App.junk.isScanning && App.junk.progress.present
        padding: 18
        ColumnLayout {
            width: parent.width
            spacing: 9
            RowLayout {
                Layout.fillWidth: true
                PlainText { text: App.junk.progress.title; color: AppPalette.label; font.pixelSize: 15; font.weight: Font.DemiBold; Layout.fillWidth: true }
                PlainText { text: App.junk.progress.completedRules + " of " + App.junk.progress.totalRules; color: AppPalette.tertiary; font.pixelSize: 13 }
            }
            ProgressTrack { value: App.junk.progress.fraction }
        }
    }

    CardSurface {
        objectName: "summaryCard"
        visible: !(App.junk.isScanning && App.junk.progress.present)
        padding: 18
        RowLayout {
            width: parent.width
            spacing: 24
            ColumnLayout {
                spacing: 3
                SectionLabel { text: "Ready to clean" }
                PlainText {
                    objectName: "summaryTotal"
                    text: junk.hasResult ? (App.junk.result.estimated ? "About " : "") + Ui.bytes(junk.totalBytes) : "Not scanned"
                    color: junk.totalBytes > 0 ? AppPalette.label : AppPalette.secondary
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                }
                PlainText { objectName: "summaryDetail"; text: junk.summaryDetail; color: AppPalette.tertiary; font.pixelSize: 13 }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                visible: junk.hasResult
                spacing: 26
                StatTile { title: "Items"; value: Ui.fileCount(App.junk.result.itemCount) }
                StatTile { title: "Rules on"; value: App.junk.activeRuleCount + " of " + App.junk.ruleCount }
                StatTile { title: "Last scanned"; value: junk.hasLastScan ? Ui.relative(App.junk.lastScanDate, Ui.now) : "Never" }
            }
        }
    }

    CardSurface {
        visible: junk.hasResult && junk.totalBytes > 0 && junk.chartSegments.length > 0
        padding: 18
        ColumnLayout {
            width: parent.width
            spacing: 10
            SectionLabel { text: "Where the space is" }
            SpaceChart {
                segments: junk.chartSegments
                barHeight: 12
                caption: "Grouped by rule folder. Only the rules you have on are included."
            }
        }
    }

    Repeater {
        model: App.junk.groups
        CardSurface {
            id: groupCard
            required property var model
            readonly property var modelData: model
            readonly property bool expanded: junk.expandedGroup === modelData.group
            padding: 15
            ColumnLayout {
                width: parent.width
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        PlainText { text: groupCard.modelData.title; color: AppPalette.label; font.pixelSize: 15; font.weight: Font.DemiBold }
                        PlainText { text: groupCard.modelData.summary; color: AppPalette.tertiary; font.pixelSize: 13; wrapMode: Text.WordWrap; Layout.fillWidth: true }
                    }
                    PlainText {
                        Layout.alignment: Qt.AlignTop
                        Layout.leftMargin: 8
                        text: Ui.bytes(groupCard.modelData.bytes)
                        color: groupCard.modelData.bytes >= 1 ? AppPalette.label : AppPalette.tertiary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                Repeater {
                    model: groupCard.modelData.rules
                    ColumnLayout {
                        required property var modelData
                        required property int index
                        spacing: 0
                        Layout.fillWidth: true
                        RuleRow { rule: modelData }
                        RowDivider { visible: index < groupCard.modelData.rules.length - 1 }
                    }
                }
                Item {  // the disclosure control
                    visible: groupCard.modelData.itemCount >= 1
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    implicitHeight: disclosure.implicitHeight
                    RowLayout {
                        id: disclosure
                        spacing: 6
                        Text { text: groupCard.expanded ? "▾" : "▸"; color: AppPalette.secondary; font.pixelSize: 13 }
                        PlainText {
                            text: "Review " + Ui.fileCount(groupCard.modelData.itemCount)
                            color: AppPalette.secondary
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: junk.expandedGroup = groupCard.expanded ? "" : groupCard.modelData.group
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Review " + Ui.fileCount(groupCard.modelData.itemCount)
                }
                ColumnLayout {
                    visible: groupCard.expanded
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Repeater {
                        model: groupCard.expanded ? groupCard.modelData.preview : []
                        ItemRow { item: modelData; required property var modelData }
                    }
                    PlainText {
                        visible: groupCard.modelData.itemCount > groupCard.modelData.preview.length
                        text: "Showing " + groupCard.modelData.preview.length + " of " + groupCard.modelData.itemCount + " items. Clean moves all of them."
                        color: AppPalette.tertiary
                        font.pixelSize: 12
                        Layout.topMargin: 8
                    }
                }
            }
        }
    }

    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        SymbolImage { symbol: "info.circle"; size: 13; Layout.alignment: Qt.AlignTop }
        PlainText {
            text: "Turning a rule on or off changes the next scan. Patterns and the rule list ship with Kelvane, so a system update cannot silently widen what is cleaned."
            color: AppPalette.tertiary
            font.pixelSize: 13
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    ConfirmCleanSheet {
        id: sheet
        objectName: "confirmSheet"
        shown: junk.showConfirm
        title: "Clean " + Ui.bytes(junk.totalBytes) + "?"
        itemCount: junk.itemCount
        preview: App.junk.cleanPreview
        retentionDays: App.preferences.settings.retentionDays
        onConfirmed: { App.junk.cleanAll(); junk.showConfirm = false }
        onDismissed: junk.showConfirm = false
    }
}
