import QtQuick
import KelvaneCore
import Kelvane

// An item's size and, below it, what removing it gives back when that is less: blocks it
// shares with other files or snapshots stay on the disk, and compressed data takes less.
Column {
    id: figure
    property real size
    property real reclaimable: size
    property bool estimated: false
    readonly property bool differs: reclaimable < size || estimated
    readonly property string freedText: reclaimable < 1 ? "frees nothing"
        : "frees " + (estimated ? "about " : "") + Ui.bytes(reclaimable)
    spacing: 0
    PlainText {
        width: figure.width
        text: Ui.bytes(figure.size)
        color: AppPalette.secondary; font.pixelSize: 13; font.weight: Font.Medium
        horizontalAlignment: Text.AlignRight
    }
    PlainText {
        objectName: "freedFigure"
        visible: figure.differs
        width: figure.width
        text: figure.freedText
        color: AppPalette.tertiary; font.pixelSize: 11
        horizontalAlignment: Text.AlignRight
    }
}
