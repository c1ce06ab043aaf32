import QtQuick
import QtQuick.Layouts
import Kelvane

Rectangle {
    id: toast
    property string text
    // Work under way: a spinner instead of the symbol.
    property bool busy: false
    // A button at the end (Stop, for work under way); empty for none.
    property string actionText
    signal action()
    // How the operation ended ("success", "nothingToDo", "stopped", "error"); an error is
    // drawn as one.
    property string kind: "success"
    property string shownKind: "success"
    onKindChanged: if (kind.length > 0) shownKind = kind
    // Keeps the last text while the notice slides away.
    property string shown
    onTextChanged: if (text.length > 0) shown = text
    // A notice is read whole: a long one wraps onto a few lines instead of being cut.
    readonly property int widest: 640
    width: Math.min(content.implicitWidth + 28, widest)
    height: content.implicitHeight + 18
    radius: Math.min(height / 2, 18)
    color: AppPalette.dark ? Qt.rgba(0.16, 0.17, 0.2, 0.94) : Qt.rgba(1, 1, 1, 0.94)
    border.width: shownKind === "error" ? 1 : 0.5
    border.color: shownKind === "error" ? AppPalette.danger : AppPalette.hairline
    Rectangle {  // shadow
        z: -1
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.bottomMargin: -5
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.16)
    }
    RowLayout {
        id: content
        anchors.centerIn: parent
        width: Math.min(implicitWidth, toast.widest - 28)
        spacing: 8
        Spinner { visible: toast.busy; size: 15 }
        SymbolImage {
            objectName: "toastSymbol"
            visible: !toast.busy
            symbol: toast.shownKind === "error" ? "xmark.circle.fill"
                  : toast.shownKind === "success" ? "checkmark.circle.fill" : "info.circle"
            tint: toast.shownKind === "error" ? AppPalette.danger
                : toast.shownKind === "success" ? AppPalette.success : AppPalette.secondary
            size: 15
        }
        PlainText {
            text: toast.shown
            color: AppPalette.label
            font.pixelSize: 13
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
            maximumLineCount: 4
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.maximumWidth: toast.widest - 28 - 23 - (actionButton.visible ? actionButton.implicitWidth + 8 : 0)
        }
        SoftButton {
            id: actionButton
            objectName: "toastAction"
            visible: toast.actionText.length > 0
            text: toast.actionText
            onClicked: toast.action()
        }
    }
}
