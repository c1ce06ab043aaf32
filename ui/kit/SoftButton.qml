import QtQuick
import QtQuick.Controls

KitButton {
    id: control
    property string symbol
    font.pixelSize: 15
    font.weight: Font.Medium
    implicitHeight: 30
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    // A button that cannot be used says so in a quieter colour that still reads, not by
    // fading below reading.
    opacity: down ? 0.85 : 1
    background: Rectangle {
        radius: 7
        color: AppPalette.well
        border.width: 0.5
        border.color: AppPalette.hairline
        FocusRing { shown: control.visualFocus }
    }
    contentItem: ButtonLabel {
        text: control.text
        font: control.font
        symbol: control.symbol
        color: control.enabled ? AppPalette.label : AppPalette.secondary
    }
}
