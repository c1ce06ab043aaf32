import QtQuick
import QtQuick.Layouts

ColumnLayout {
    property string title
    property string value
    property string detail
    property color tint: AppPalette.label
    spacing: 5
    Layout.fillWidth: true
    // Read as one line: "Free space: 70.3 GB, on this volume".
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + value + (detail.length > 0 ? ", " + detail : "")
    SectionLabel { text: parent.title; Accessible.ignored: true }
    Text {
        text: parent.value
        color: parent.tint
        font.pixelSize: 19
        font.weight: Font.DemiBold
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 13
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    Text {
        visible: parent.detail.length > 0
        text: parent.detail
        color: AppPalette.tertiary
        font.pixelSize: 13
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
