#pragma once

// What a screen reader and a reader with low vision get from a screen, checked in the tests:
// the controls it exposes without a name, the ones a mouse alone can reach, and the texts whose
// colour falls under the contrast floor against what is drawn beneath them.

#include <QColor>
#include <QObject>
#include <QStringList>

class QQuickItem;

class Audit : public QObject {
    Q_OBJECT
  public:
    // Each visible control under `root` (a button, check box, switch, field, list entry…, as
    // the accessibility tree exposes it) or heading that has no accessible name, described
    // with its role and place.
    Q_INVOKABLE QStringList unnamedControls(QQuickItem* root) const;
    // Each visible area under `root` that acts on a click but exposes no control to the
    // accessibility tree, so neither a keyboard nor a screen reader can reach it.
    Q_INVOKABLE QStringList mouseOnlyAreas(QQuickItem* root) const;
    // Each visible text under `root` under 4.5:1 (3:1 for large text) against the surfaces
    // beneath it, over `window` (the page's own colour), its opacity and its ancestors'
    // included.
    Q_INVOKABLE QStringList lowContrastTexts(QQuickItem* root, const QColor& window) const;
    // Each visible text under `root` that runs out of a layout holding it (a wrapped line
    // its row was not made tall enough for, a label wider than its column), where it is drawn
    // over whatever comes next.
    Q_INVOKABLE QStringList overflowingTexts(QQuickItem* root) const;
    // The WCAG 2.1 contrast ratio of two opaque colours.
    Q_INVOKABLE static double contrast(const QColor& a, const QColor& b);
};
