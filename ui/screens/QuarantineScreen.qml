import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// Getting things back: the batches with their status, restore and delete, and the history.
ColumnLayout {
    id: screen
    objectName: "quarantineScreen"
    spacing: 20

    property var pendingDelete: null  // { batchID, remainingCount, remainingBytes }
    // Opened and closed from here, not bound: the dialog's own closing writes back.
    onPendingDeleteChanged: pendingDelete !== null ? alert.open() : alert.close()
    readonly property string deleteMessage: pendingDelete
        ? Ui.fileCount(pendingDelete.remainingCount) + " and " + Ui.bytes(pendingDelete.remainingBytes)
          + " will be removed from the disk. This cannot be undone."
        : ""

    function status(remainingCount, expiresAtGiven) {
        // Counted on the clock batches age by, whatever the wall clock says.
        const expiresAt = new Date(expiresAtGiven.getTime() + App.quarantine.clockSkew)
        if (remainingCount === 0)
            return { text: "Settled", tint: AppPalette.idle }
        if (expiresAt < Ui.now)
            return { text: "Expired", tint: AppPalette.danger }
        const days = Ui.daysUntil(expiresAt, Ui.now)
        if (days < 2)
            return { text: "Last day", tint: AppPalette.warning }
        return { text: days + " days left", tint: days === 2 ? AppPalette.warning : AppPalette.idle }
    }

    PageHeader {
        eyebrow: "Quarantine"
        title: "Second thoughts"
        subtitle: "Everything you clean stays restorable for " + App.preferences.settings.retentionDays + " days."
        SoftButton { text: "Empty expired"; symbol: "clock.badge.xmark"; onClicked: App.quarantine.purgeExpired() }
    }

    CardSurface {
        padding: 18
        RowLayout {
            width: parent.width
            spacing: 26
            StatTile {
                title: "In quarantine"
                value: Ui.bytes(App.quarantine.bytes)
                detail: {
                    let n = 0
                    for (let i = 0; i < batchList.count; ++i)
                        n += batchList.itemAt(i) ? batchList.itemAt(i).remainingCount : 0
                    return Ui.fileCount(n)
                }
            }
            StatTile { title: "Batches"; value: String(App.quarantine.batchCount); detail: "one per clean" }
            StatTile { title: "Kept for"; value: App.preferences.settings.retentionDays + " days"; detail: "then removed" }
            Item { Layout.fillWidth: true }
        }
    }

    Repeater {
        id: batchList
        objectName: "batchList"
        model: App.quarantine.shownBatches
        CardSurface {
            id: card
            required property string batchID
            required property var createdAt
            required property var expiresAt
            required property string note
            required property int itemCount
            required property int remainingCount
            required property var remainingBytes
            required property var skippedCount
            required property var skipped
            readonly property var pill: screen.status(remainingCount, expiresAt)
            readonly property bool open: App.quarantine.reviewedBatch === batchID
            padding: 15
            ColumnLayout {
                width: parent.width
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    AppIconImage { icon: "Restore"; size: 30 }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        PlainText { text: card.note; color: AppPalette.label; font.pixelSize: 15; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                        PlainText {
                            text: Ui.date(card.createdAt) + " · " + Ui.fileCount(card.remainingCount) + " · " + Ui.bytes(card.remainingBytes)
                                  + (card.skippedCount > 0 ? " · " + card.skippedCount + " left in place" : "")
                            color: AppPalette.tertiary; font.pixelSize: 13; elide: Text.ElideRight; Layout.fillWidth: true
                        }
                    }
                    Pill { objectName: "statusPill"; text: card.pill.text; tint: card.pill.tint; Layout.leftMargin: 8 }
                    SoftButton {
                        text: "Restore"
                        Accessible.name: "Restore " + card.note + " of " + Ui.date(card.createdAt) + ", " + Ui.fileCount(card.remainingCount)
                        enabled: card.remainingCount > 0 && !App.quarantine.isRestoring && !App.quarantine.isDeleting; onClicked: App.quarantine.restoreBatch(card.batchID) }
                    SoftButton {
                        text: "Delete"
                        Accessible.name: "Delete " + card.note + " of " + Ui.date(card.createdAt) + " for good, " + Ui.fileCount(card.remainingCount)
                        // One change to the quarantine at a time: a clean, restore or deletion holds it.
                        enabled: !App.quarantine.isRestoring && !App.quarantine.isDeleting && !App.isCleaning
                        onClicked: screen.pendingDelete = { batchID: card.batchID, remainingCount: card.remainingCount, remainingBytes: card.remainingBytes }
                    }
                }
                Item {
                    visible: card.itemCount > 0 || card.skippedCount > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    implicitHeight: reviewLabel.implicitHeight
                    id: reviewToggle
                    // A disclosure button for the keyboard and a screen reader too.
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: (card.open ? "Hide the items of " : "Review the items of ") + card.note + ", " + Ui.date(card.createdAt)
                    Accessible.onPressAction: App.quarantine.review(card.open ? "" : card.batchID)
                    Keys.onReturnPressed: App.quarantine.review(card.open ? "" : card.batchID)
                    Keys.onEnterPressed: App.quarantine.review(card.open ? "" : card.batchID)
                    Keys.onSpacePressed: App.quarantine.review(card.open ? "" : card.batchID)
                    FocusRing { shown: reviewToggle.activeFocus; inset: -3; radius: 5 }
                    RowLayout {
                        id: reviewLabel
                        spacing: 6
                        Text { text: card.open ? "▾" : "▸"; color: AppPalette.secondary; font.pixelSize: 13 }
                        PlainText { text: "Review items"; color: AppPalette.secondary; font.pixelSize: 13; font.weight: Font.Medium }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: App.quarantine.review(card.open ? "" : card.batchID)
                    }
                }
                ColumnLayout {
                    visible: card.open
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    PlainText {
                        visible: card.open && App.quarantine.isLoadingReview
                        text: "Reading " + Ui.fileCount(card.itemCount) + "…"
                        color: AppPalette.tertiary; font.pixelSize: 13
                        Layout.topMargin: 4; Layout.bottomMargin: 4
                    }
                    // Only the rows in sight are made, so a batch of any size opens at once.
                    ListView {
                        id: reviewList
                        objectName: "reviewList"
                        model: card.open ? App.quarantine.reviewItems : null
                        visible: card.open && count > 0
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(count * 46, 460)
                        ScrollBar.vertical: ScrollBar { policy: reviewList.count * 46 > 460 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                        delegate: ColumnLayout {
                            id: entryRow
                            required property string originalPath
                            required property var size
                            required property var restoredAt
                            required property string failure
                            readonly property bool restored: !isNaN(restoredAt.getTime())
                            width: ListView.view.width - 12
                            height: 46
                            spacing: 0
                            RowLayout {
                                opacity: entryRow.restored ? 0.6 : 1
                                spacing: 9
                                Layout.fillWidth: true
                                Layout.topMargin: 5
                                Layout.bottomMargin: 5
                                SymbolImage { symbol: entryRow.restored ? "checkmark.circle" : "doc"; tint: entryRow.restored ? AppPalette.success : AppPalette.tertiary; size: 13; Layout.preferredWidth: 14 }
                                ColumnLayout {
                                    spacing: 1
                                    Layout.fillWidth: true
                                    PlainText { text: Ui.lastComponent(entryRow.originalPath); color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                                    PlainText { text: Ui.shortPath(entryRow.originalPath.substring(0, entryRow.originalPath.lastIndexOf("/")) || "/"); color: AppPalette.tertiary; font.pixelSize: 11; elide: Text.ElideMiddle; Layout.fillWidth: true }
                                }
                                PlainText {
                                    Layout.leftMargin: 8
                                    text: entryRow.restored ? "Restored " + Ui.relative(entryRow.restoredAt, Ui.now)
                                        : entryRow.failure ? entryRow.failure : Ui.bytes(entryRow.size)
                                    color: entryRow.restored ? AppPalette.success : entryRow.failure ? AppPalette.warning : AppPalette.secondary
                                    font.pixelSize: entryRow.restored || entryRow.failure ? 11 : 13
                                    elide: Text.ElideRight
                                }
                            }
                            RowDivider {}
                        }
                    }
                    PlainText {
                        objectName: "skippedHeading"
                        visible: card.skippedCount > 0
                        text: card.skippedCount === 1 ? "1 item stayed where it was"
                                                      : card.skippedCount + " items stayed where they were"
                        color: AppPalette.secondary; font.pixelSize: 13; font.weight: Font.Medium
                        Layout.topMargin: 10; Layout.bottomMargin: 2
                    }
                    Repeater {
                        model: card.open ? card.skipped : []
                        RowLayout {
                            required property var modelData
                            spacing: 9
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            SymbolImage { symbol: "exclamationmark.triangle"; tint: AppPalette.warning; size: 13; Layout.preferredWidth: 14 }
                            PlainText { text: Ui.shortPath(modelData.path); color: AppPalette.label; font.pixelSize: 13; elide: Text.ElideMiddle; Layout.fillWidth: true }
                            PlainText { text: modelData.reason; color: AppPalette.warning; font.pixelSize: 11; elide: Text.ElideRight; Layout.maximumWidth: 320 }
                        }
                    }
                    PlainText {
                        visible: card.skippedCount > card.skipped.length
                        text: "…and " + (card.skippedCount - card.skipped.length) + " more"
                        color: AppPalette.tertiary; font.pixelSize: 11
                    }
                }
            }
        }
    }

    RowLayout {
        visible: App.quarantine.shownBatches.shown < App.quarantine.shownBatches.total
        spacing: 12
        PlainText {
            objectName: "batchPage"
            text: "Showing the newest " + Ui.integer(App.quarantine.shownBatches.shown) + " of " + Ui.integer(App.quarantine.shownBatches.total) + " batches."
            color: AppPalette.tertiary; font.pixelSize: 13
        }
        SoftButton { text: "Show More"; onClicked: App.quarantine.shownBatches.showMore() }
    }

    CardSurface {
        visible: App.quarantine.batchCount === 0
        padding: 16
        EmptyState { width: parent.width; icon: "Restore"; title: "Nothing in quarantine"; message: "Items you clean will appear here, with the date they were moved and the folder they came from." }
    }

    CardSurface {
        padding: 16
        ColumnLayout {
            width: parent.width
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                SectionLabel { text: "Cleaning history"; Layout.fillWidth: true }
                PlainText { objectName: "historyCount"; visible: historyRows.count > 0; text: Ui.counted(historyRows.count, "run", "runs"); color: AppPalette.tertiary; font.pixelSize: 12 }
            }
            PlainText {
                visible: historyRows.count === 0
                text: "No cleans yet. Your first scan will show the result here."
                color: AppPalette.tertiary; font.pixelSize: 13
                Layout.topMargin: 6; Layout.bottomMargin: 6
            }
            Repeater {
                id: historyRows
                model: App.quarantine.history
                RowLayout {
                    required property int index
                    required property string note
                    required property var categories
                    required property var bytes
                    required property var date
                    visible: index < 4
                    spacing: 10
                    Layout.fillWidth: true
                    Layout.topMargin: 3
                    Layout.bottomMargin: 3
                    SymbolImage { symbol: "checkmark.circle"; tint: AppPalette.success; size: 13 }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        PlainText { text: note; color: AppPalette.label; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                        PlainText { text: categories.join(", "); color: AppPalette.tertiary; font.pixelSize: 12; elide: Text.ElideRight; Layout.fillWidth: true }
                    }
                    PlainText { text: Ui.bytes(bytes); color: AppPalette.secondary; font.pixelSize: 13; font.weight: Font.Medium }
                    PlainText { text: Ui.relative(date, Ui.now); color: AppPalette.tertiary; font.pixelSize: 12; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: 96 }
                }
            }
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        SymbolImage { symbol: "lock.shield"; tint: AppPalette.brandBottom; size: 13; Layout.alignment: Qt.AlignTop }
        PlainText {
            text: "Quarantine files live in " + Ui.shortPath(App.quarantine.folder) + ". They are not in the Trash. Deleting a batch is the only action that removes them from the disk."
            color: AppPalette.tertiary; font.pixelSize: 13; wrapMode: Text.WordWrap; Layout.fillWidth: true
        }
    }

    Dialog {
        id: alert
        objectName: "deleteAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        padding: 20
        title: "Delete this batch permanently?"
        background: Rectangle { color: AppPalette.window; radius: 12; border.width: 0.5; border.color: AppPalette.hairline }
        header: Text { text: alert.title; color: AppPalette.label; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 20; bottomPadding: 0 }
        contentItem: Text {
            objectName: "deleteMessage"
            text: screen.deleteMessage
            color: AppPalette.secondary; font.pixelSize: 13; wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            SoftButton { text: "Cancel"; Layout.bottomMargin: 16; onClicked: screen.pendingDelete = null }
            FilledButton {
                text: "Delete Permanently"
                tint: AppPalette.danger
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                onClicked: { const id = screen.pendingDelete.batchID; screen.pendingDelete = null; App.quarantine.deleteBatch(id) }
            }
        }
        onClosed: if (screen.pendingDelete !== null) screen.pendingDelete = null
        // Focus goes back to the Delete button that asked.
        readonly property FocusReturn focusReturn: FocusReturn { popup: alert }
    }
}
