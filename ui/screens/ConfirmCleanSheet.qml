import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// The confirmation before a clean: what will move, the retention window, and an explicit
// review before "Move to Quarantine" is allowed.
SheetPopup {
    id: sheet
    property string title
    sheetName: title
    // How many items move, and the first of them to show.
    property int itemCount: 0
    property var preview: []
    property int retentionDays: 7
    property bool reviewed: false
    signal confirmed()

    width: 480
    onOpened: reviewed = false

    contentItem: ColumnLayout {
        spacing: 14
        focus: true
        RowLayout {
            spacing: 12
            Rectangle {
                width: 36; height: 36; radius: 9
                color: Qt.rgba(AppPalette.brandBottom.r, AppPalette.brandBottom.g, AppPalette.brandBottom.b, 0.1)
                SymbolImage { anchors.centerIn: parent; symbol: "tray.and.arrow.down"; tint: AppPalette.brandBottom; size: 18 }
            }
            ColumnLayout {
                spacing: 3
                PlainText { text: sheet.title; color: AppPalette.label; font.pixelSize: 18; font.weight: Font.DemiBold }
                PlainText { text: Ui.fileCount(sheet.itemCount) + " will move to the quarantine."; color: AppPalette.secondary; font.pixelSize: 13 }
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(list.implicitHeight, 230)
            contentHeight: list.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {}
            ColumnLayout {
                id: list
                width: parent.width
                spacing: 6
                Repeater {
                    model: sheet.preview
                    RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 8
                        SymbolImage { symbol: modelData.kind === "folder" ? "folder" : "doc"; size: 12; Layout.alignment: Qt.AlignTop; Layout.topMargin: 2 }
                        // The folder under the name: copies of one file differ only there.
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            PlainText { text: Ui.lastComponent(modelData.path); color: AppPalette.label; font.pixelSize: 13; elide: Text.ElideRight; Layout.fillWidth: true }
                            PlainText { objectName: "itemFolder"; text: Ui.shortPath(Ui.parentPath(modelData.path)); color: AppPalette.tertiary; font.pixelSize: 11; elide: Text.ElideMiddle; Layout.fillWidth: true }
                        }
                        PlainText { text: Ui.bytes(modelData.size); color: AppPalette.tertiary; font.pixelSize: 13; Layout.alignment: Qt.AlignTop }
                    }
                }
                PlainText {
                    objectName: "moreLine"
                    visible: sheet.itemCount > sheet.preview.length
                    text: "and " + (sheet.itemCount - sheet.preview.length) + " more"
                    color: AppPalette.tertiary
                    font.pixelSize: 13
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: retention.implicitHeight + 20
            radius: 8
            color: Qt.rgba(AppPalette.success.r, AppPalette.success.g, AppPalette.success.b, 0.08)
            Row {
                id: retention
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8
                SymbolImage { id: retentionMark; symbol: "arrow.uturn.backward.circle"; tint: AppPalette.success; size: 13; y: 2 }
                PlainText {
                    width: retention.width - retentionMark.width - retention.spacing
                    text: "You can restore everything from Quarantine for the next " + sheet.retentionDays + " days. Nothing is removed from the disk until then."
                    color: AppPalette.secondary; font.pixelSize: 13; wrapMode: Text.WordWrap
                }
            }
        }
        CheckMark {
            objectName: "reviewedBox"
            text: "I have reviewed the list"
            checked: sheet.reviewed
            onToggled: sheet.reviewed = checked
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SoftButton { objectName: "cancelButton"; text: "Cancel"; onClicked: sheet.close() }
            FilledButton {
                objectName: "moveButton"
                text: "Move to Quarantine"
                enabled: sheet.reviewed
                onClicked: sheet.confirmed()
            }
        }
        Keys.onReturnPressed: if (sheet.reviewed) sheet.confirmed()
        Keys.onEnterPressed: if (sheet.reviewed) sheet.confirmed()
    }
}
