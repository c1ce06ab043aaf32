import QtQuick
import QtQuick.Controls

// What every button of the kit does alike, whatever it looks like.
Button {
    id: button
    // Qt reports no control as disabled to a screen reader; the description says it instead.
    Accessible.description: button.enabled ? "" : "Unavailable"
    // Return and Enter press a focused button as Space does.
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
}
