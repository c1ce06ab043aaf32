import QtQuick

// Words a screen shows outside its controls: titles, figures, notes, messages. A screen
// reader reads them too, as text of the page.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
