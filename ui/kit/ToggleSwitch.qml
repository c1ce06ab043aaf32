import QtQuick
import QtQuick.Controls
import KelvaneCore

// An on/off switch in the kit's colours: the track is the accent when on and a grey well when
// off, in both appearances; a switch that cannot be used is faded. It shows `on`, the state the
// screen reads from disk: a click asks for the change (toggled) and the switch goes on showing
// `on`, so a change that fails leaves it as it was.
Switch {
    id: control
    // Qt reports no control as disabled to a screen reader; the description says it instead.
    Accessible.description: control.enabled ? "" : "Unavailable"
    // Set on the items of one list or grid: the arrows, Home, End, Page Up and Page Down
    // then move among them.
    property string keyGroup: ""
    Keys.onPressed: event => { if (control.keyGroup !== "" && Ui.stepFocus(control, event.key)) event.accepted = true }
    property bool on: false
    checked: on
    onToggled: checked = Qt.binding(() => control.on)
    padding: 0
    spacing: 0
    implicitWidth: 34
    implicitHeight: 20
    opacity: enabled ? 1 : 0.45
    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 34
        implicitHeight: 20
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? AppPalette.accent : AppPalette.switchOff
        border.width: control.checked ? 0 : 0.5
        border.color: AppPalette.hairline
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
        FocusRing { shown: control.visualFocus; radius: height / 2 + 3 }
    }
    contentItem: Item {}
}
