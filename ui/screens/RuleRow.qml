import QtQuick
import QtQuick.Layouts
import KelvaneCore
import Kelvane

// One rule of a junk group: its switch, name, pills, note, error and what it found.
// Placed by hand rather than by a layout: a note that wraps must make the row taller, and a
// Column of texts bound to its width knows its wrapped height where a layout does not.
Item {
    id: row
    property var rule
    Layout.fillWidth: true
    implicitHeight: Math.max(check.height, body.height) + 18
    // A rule that is off says so in its words and colours, never by fading below reading.

    CheckMark {
        id: check
        y: 9
        checked: row.rule.enabled
        onToggled: App.junk.setRuleEnabled(row.rule.ruleID, checked)
        Accessible.name: row.rule.name
        keyGroup: "rules"
    }
    Column {
        id: body
        x: check.width + 10
        y: 9
        width: Math.max(0, row.width - x - amount.width - 10)
        spacing: 2
        Row {
            spacing: 6
            // Its check box says its name already.
            Text { text: row.rule.name; color: row.rule.enabled ? AppPalette.label : AppPalette.tertiary; font.pixelSize: 15; font.weight: Font.Medium }
            Pill { visible: row.rule.optIn; text: "Off by default"; tint: AppPalette.warning; anchors.verticalCenter: parent.verticalCenter }
            Pill { visible: row.rule.needsAccess === true; text: "Needs access"; tint: AppPalette.idle; anchors.verticalCenter: parent.verticalCenter }
        }
        PlainText { visible: row.rule.note.length > 0; text: row.rule.note; color: AppPalette.tertiary; font.pixelSize: 12; wrapMode: Text.WordWrap; width: parent.width }
        PlainText { visible: row.rule.error.length > 0; text: row.rule.error; color: AppPalette.warning; font.pixelSize: 12; wrapMode: Text.WordWrap; width: parent.width }
        PlainText { objectName: "limitNote"; visible: row.rule.limitNote.length > 0; text: row.rule.limitNote; color: AppPalette.secondary; font.pixelSize: 12; wrapMode: Text.WordWrap; width: parent.width }
    }
    PlainText {
        id: amount
        anchors.right: parent.right
        y: 9
        width: 62
        horizontalAlignment: Text.AlignRight
        text: !row.rule.enabled ? "Off" : row.rule.bytes < 1 ? "—" : Ui.bytes(row.rule.bytes)
        color: row.rule.enabled && row.rule.bytes > 0 ? AppPalette.secondary : AppPalette.tertiary
        font.pixelSize: 13
        font.weight: Font.Medium
    }
}
