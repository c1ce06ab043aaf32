import QtQuick

// The small capitals over a group; read as the group's heading.
Text {
    Accessible.role: Accessible.Heading
    Accessible.name: text
    property color tint: AppPalette.tertiary
    color: tint
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 0.6
    font.capitalization: Font.AllUppercase
}
