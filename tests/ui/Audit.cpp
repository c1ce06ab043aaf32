#include "Audit.h"

#include <QAccessible>
#include <QFont>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "kit/UiSupport.h"

namespace {

bool isA(const QObject* object, const char* className) {
    for (auto* meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0) {
            return true;
        }
    }
    return false;
}

bool shown(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.01 && item->width() > 0 && item->height() > 0;
}

// Visible items under `root`, depth first, skipping hidden branches.
void walk(QQuickItem* root, const std::function<void(QQuickItem*)>& visit) {
    if (root == nullptr || !shown(root)) {
        return;
    }
    visit(root);
    for (auto* child : root->childItems()) {
        walk(child, visit);
    }
}

QString where(const QQuickItem* item) {
    const auto at = item->mapToScene({0, 0});
    auto text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty()) {
        text += " \"" + item->objectName() + "\"";
    }
    const auto label = item->property("text");
    if (label.isValid() && !label.toString().isEmpty()) {
        text += " '" + label.toString().left(40) + "'";
    }
    return text + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
}

bool isControlRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::PageTab:
        case QAccessible::Link:
        case QAccessible::MenuItem:
        case QAccessible::ListItem:
        case QAccessible::Cell:
        case QAccessible::TreeItem:
        case QAccessible::Heading:  // not a control, but a heading without words says nothing
            return true;
        default:
            return false;
    }
}

QAccessible::Role roleOf(QQuickItem* item) {
    auto* accessible = QAccessible::queryAccessibleInterface(item);
    return accessible != nullptr ? accessible->role() : QAccessible::NoRole;
}

QColor over(const QColor& top, double alpha, const QColor& below) {
    const auto mix = [&](double t, double b) { return t * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), below.redF())),
                            static_cast<float>(mix(top.greenF(), below.greenF())),
                            static_cast<float>(mix(top.blueF(), below.blueF())));
}

double opacityOf(const QQuickItem* item) {
    double opacity = 1;
    for (; item != nullptr; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

bool covers(const QQuickItem* surface, const QQuickItem* text) {
    const auto centre = text->mapToItem(surface, {text->width() / 2, text->height() / 2});
    return centre.x() >= 0 && centre.y() >= 0 && centre.x() <= surface->width() &&
           centre.y() <= surface->height();
}

// What is drawn beneath `text`: the window, then each opaque-ish rectangle on the way down
// from the root, an ancestor itself or an earlier sibling of the branch that holds the text.
QColor backgroundOf(const QQuickItem* text, const QQuickItem* root, const QColor& window) {
    std::vector<const QQuickItem*> path;
    for (const auto* item = text; item != nullptr && item != root->parentItem();
         item = item->parentItem()) {
        path.push_back(item);
    }
    std::reverse(path.begin(), path.end());
    QColor colour = window;
    const auto layer = [&](const QQuickItem* surface) {
        if (!isA(surface, "QQuickRectangle") || !shown(surface) || !covers(surface, text)) {
            return;
        }
        const auto fill = surface->property("color").value<QColor>();
        colour = over(fill, fill.alphaF() * opacityOf(surface), colour);
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        layer(path[i]);
        auto siblings = path[i]->childItems();
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        for (const auto* sibling : siblings) {
            if (sibling == path[i + 1]) {
                break;
            }
            layer(sibling);
        }
    }
    return colour;
}

}  // namespace

QStringList Audit::unnamedControls(QQuickItem* root) const {
    QStringList found;
    walk(root, [&](QQuickItem* item) {
        auto* accessible = QAccessible::queryAccessibleInterface(item);
        // Qt Quick Controls give themselves their role and name only once a screen reader
        // asks (accessibility active); without one they are known by their type, and a button
        // is named by its text as it then would be.
        const bool button = isA(item, "QQuickAbstractButton");
        const bool field = isA(item, "QQuickTextInput") || isA(item, "QQuickTextEdit") ||
                           isA(item, "QQuickComboBox") || isA(item, "QQuickSlider") ||
                           isA(item, "QQuickSpinBox");
        const bool control =
            button || field || (accessible != nullptr && isControlRole(accessible->role()));
        if (!control || (accessible != nullptr && accessible->state().invisible)) {
            return;
        }
        // A field that is part of a control (a spin box's text) is named with it.
        if (field && !isA(item, "QQuickControl") && item->parentItem() != nullptr &&
            isA(item->parentItem(), "QQuickControl")) {
            return;
        }
        auto name = accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
        if (name.trimmed().isEmpty() && button) {
            name = item->property("text").toString();
        }
        if (name.trimmed().isEmpty()) {
            found << where(item);
        }
    });
    return found;
}

QStringList Audit::mouseOnlyAreas(QQuickItem* root) const {
    QStringList found;
    walk(root, [&](QQuickItem* item) {
        if (!isA(item, "QQuickMouseArea") || !item->isEnabled() ||
            item->property("acceptedButtons").toInt() == Qt::NoButton) {
            return;
        }
        // Reachable when the area, or the item it belongs to, is a control in the tree.
        if (isControlRole(roleOf(item)) || isControlRole(roleOf(item->parentItem()))) {
            return;
        }
        found << where(item->parentItem() != nullptr ? item->parentItem() : item);
    });
    return found;
}

QStringList Audit::lowContrastTexts(QQuickItem* root, const QColor& window) const {
    QStringList found;
    walk(root, [&](QQuickItem* item) {
        if (!isA(item, "QQuickText") || item->property("text").toString().trimmed().isEmpty()) {
            return;
        }
        const auto colour = item->property("color").value<QColor>();
        const auto background = backgroundOf(item, root, window);
        const auto drawn = over(colour, colour.alphaF() * opacityOf(item), background);
        const auto font = item->property("font").value<QFont>();
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
        const bool large = size >= 24 || (size >= 18.66 && font.weight() >= QFont::Bold);
        const double ratio = contrast(drawn, background);
        if (ratio < (large ? 3.0 : 4.5)) {
            found << QStringLiteral("%1: %2:1 (%3 on %4)")
                         .arg(where(item))
                         .arg(ratio, 0, 'f', 2)
                         .arg(drawn.name(), background.name());
        }
    });
    return found;
}

QStringList Audit::overflowingTexts(QQuickItem* root) const {
    QStringList found;
    walk(root, [&](QQuickItem* item) {
        if (!isA(item, "QQuickText") || item->property("text").toString().trimmed().isEmpty()) {
            return;
        }
        // Text drawn past its own box (a width set too small, no eliding) counts too.
        const QRectF drawn(0, 0, std::max(item->width(), item->property("contentWidth").toReal()),
                           std::max(item->height(), item->property("contentHeight").toReal()));
        for (auto* holder = item->parentItem(); holder != nullptr && holder != root->parentItem();
             holder = holder->parentItem()) {
            // What scrolls or clips may hold more than it shows.
            if (holder->clip() || isA(holder, "QQuickFlickable")) {
                return;
            }
            if (!isA(holder, "QQuickLayout")) {
                continue;
            }
            const auto box = item->mapRectToItem(holder, drawn);
            constexpr double slack = 1.5;
            if (box.bottom() > holder->height() + slack || box.top() < -slack ||
                box.right() > holder->width() + slack || box.left() < -slack) {
                found << QStringLiteral("%1 runs out of %2 (%3×%4 in %5×%6)")
                             .arg(where(item), where(holder))
                             .arg(box.width(), 0, 'f', 0)
                             .arg(box.height(), 0, 'f', 0)
                             .arg(holder->width(), 0, 'f', 0)
                             .arg(holder->height(), 0, 'f', 0);
                return;
            }
        }
    });
    return found;
}

double Audit::contrast(const QColor& a, const QColor& b) {
    return kelvane::ui::UiSupport::contrast(a, b);
}
