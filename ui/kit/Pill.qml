import QtQuick
import QtQuick.Layouts
import KelvaneCore

Rectangle {
    id: pill
    property string text
    property color tint: AppPalette.secondary
    property string symbol
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // The tint, deepened (or lightened, in the dark) until it reads on the pill's own colour
    // over a card.
    readonly property color ink: Ui.readable(tint, Qt.tint(Qt.tint(AppPalette.window, AppPalette.card), color))
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolImage {
            visible: pill.symbol.length > 0
            symbol: pill.symbol
            tint: pill.ink
            size: 11
        }
        Text {
            text: pill.text
            color: pill.ink
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
