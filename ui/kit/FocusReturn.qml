import QtQuick
import QtQuick.Controls

// Gives the keyboard focus back, when `popup` closes, to where it was when it opened; a popup
// closing on its own would leave it on the window.
QtObject {
    id: keeper
    required property Popup popup
    property Item before: null
    property Connections watcher: Connections {
        target: keeper.popup
        function onAboutToShow() { keeper.before = keeper.popup.parent ? keeper.popup.parent.Window.activeFocusItem : null }
        function onClosed() {
            if (keeper.before && keeper.before.visible && keeper.before.enabled)
                keeper.before.forceActiveFocus(Qt.OtherFocusReason)
            keeper.before = null
        }
    }
}
