/*
 * Visits every visible widget under a root and reports captions that do not show whole. For labels
 * and check boxes it first works out the rectangle where the text is drawn. CheckPlace then tests
 * that rectangle against the widget itself, each parent up to the root, and every visible sibling
 * stacked above on the way. Tab bars are handled separately: each tab is checked for width and
 * placement, and visible scroll arrows are reported. Every helper appends to one shared list of
 * lines, so a single CutCaptions call collects all faults.
 */
#include "CaptionCheck.h"

#include "editor/CaptionFit.h"
#include "services/ShadowLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolButton>

namespace vv {

namespace {

struct TCaption {
    QString Text;
    QRect Area; // where it is drawn, in its widget's coordinates
};

// The drawn text is measured with the widget's font and placed inside room by the alignment and
// layout direction. An empty drawn text gives an empty caption, which callers skip.
TCaption Aligned(const QWidget* widget, Qt::Alignment alignment, const QString& caption, const QRect& room) {
    const QString text = DrawnText(caption);
    if (text.isEmpty()) return {};
    return {text, QStyle::alignedRect(widget->layoutDirection(), alignment, widget->fontMetrics().size(0, text), room)};
}

// The caption of a label or check box; empty for other widgets.
TCaption CaptionOf(const QWidget* widget) {
    // A label showing a pixmap has no text caption to check.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap().isNull() ? Aligned(label, label->alignment(), label->text(), label->contentsRect())
                                        : TCaption{};
    // AlignTop is added to the label's alignment, and the text is placed within its TextRect.
    if (const auto* label = qobject_cast<const TQvCustomLabel*>(widget))
        return Aligned(label, label->Alignment() | Qt::AlignTop, label->Caption(), label->TextRect());
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
        // The style is asked where the check box puts its text, so the indicator's width is left
        // out of the room.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return Aligned(box, Qt::AlignLeft | Qt::AlignVCenter, box->text(), contents);
    }
    return {};
}

QString NameOf(const QWidget* widget) {
    // Falls back to the class name, so every reported line names some widget.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// area is in widget's coordinates; every parent up to root must hold it and
// no later (higher) sibling on the way may cover it.
void CheckPlace(const QWidget* widget, QRect area, const QWidget* root, const QString& what, QStringList& cut) {
    // The area is first checked against the widget's own rectangle, before any translation.
    if (!widget->rect().contains(area)) cut << QStringLiteral("%1: wider or higher than %2").arg(what, NameOf(widget));
    // The walk climbs one parent per step and stops at root, or earlier at a widget without a
    // parent.
    for (const QWidget* child = widget; child != root && child->parentWidget(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        // Translating by the child's position moves the area into the parent's coordinates before
        // the parent is tested.
        area.translate(child->pos());
        if (!parent->rect().contains(area)) cut << QStringLiteral("%1: reaches beyond %2").arg(what, NameOf(parent));
        const QObjectList& siblings = parent->children();
        // Children are kept in stacking order, later ones drawn above, so only siblings after
        // child can cover it. Hidden widgets and separate windows are ignored.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (above && above->isVisible() && !above->isWindow() && above->geometry().intersects(area))
                cut << QStringLiteral("%1: covered by %2").arg(what, NameOf(above));
        }
    }
}

void CheckTabs(const QTabBar* bar, const QWidget* root, QStringList& cut) {
    // Visible scroll buttons mean the tabs did not all fit across the bar.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        if (arrow->isVisible())
            cut << QStringLiteral("tab bar of %1: scroll arrows shown").arg(NameOf(bar->parentWidget()));
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect tab = bar->tabRect(i);
        const QString text = DrawnText(bar->tabText(i));
        const QString what = QStringLiteral("tab \"%1\"").arg(text);
        // The style places the caption inside the tab less half its padding on either side.
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) / 2;
        // For example, a 100-pixel tab with a padding of 12 leaves 76 pixels; it fails if the
        // caption advances further than that.
        if (tab.width() - 2 * padding < bar->fontMetrics().horizontalAdvance(text))
            cut << QStringLiteral("%1: narrower than its caption").arg(what);
        CheckPlace(bar, tab, root, what, cut);
    }
}

} // namespace

QStringList CutCaptions(const QWidget* root) {
    QStringList cut;
    // The search is recursive, so nested widgets are reached too. Widgets under a hidden parent,
    // such as inactive tab pages, count as not visible and are skipped.
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            CheckTabs(bar, root, cut);
            // A tab bar is checked only through its tabs, never as a captioned widget.
            continue;
        }
        const TCaption caption = CaptionOf(widget);
        if (!caption.Text.isEmpty())
            CheckPlace(widget, caption.Area, root, QStringLiteral("\"%1\" (%2)").arg(caption.Text, NameOf(widget)),
                       cut);
    }
    return cut;
}

} // namespace vv
