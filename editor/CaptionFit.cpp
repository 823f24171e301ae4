/*
 * Measures captions as they are drawn and uses that width to grow widgets and to shift field
 * columns. DrawnText removes accelerator marks; CaptionRight uses it to find where a label's text
 * ends; ClearColumn takes the farthest end over a group of captions and moves the fields right by
 * one shared distance.
 */
#include "editor/CaptionFit.h"

#include "services/ShadowLabel.h"

#include <QLabel>

#include <algorithm>

namespace vv {

QString DrawnText(const QString& caption) {
    QString text = caption;
    // "&&" is parked as a placeholder so that removing single marks spares it: "Save && &Quit"
    // becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // trimmed drops blanks at both ends of each line, not only the trailing ones.
    for (QString& line : lines) line = line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

void GrowToCaption(QWidget* widget) {
    const QSize needed = widget->sizeHint();
    // Only labels may grow taller; other widgets, such as check boxes, keep their height.
    const bool label = qobject_cast<QLabel*>(widget) || qobject_cast<TQvCustomLabel*>(widget);
    widget->resize(std::max(widget->width(), needed.width()),
                   label ? std::max(widget->height(), needed.height()) : widget->height());
}

int CaptionRight(const QWidget* label) {
    if (const auto* plain = qobject_cast<const QLabel*>(label)) {
        const int text = plain->fontMetrics().horizontalAdvance(DrawnText(plain->text()));
        return plain->x() + plain->contentsRect().left() + text;
    }
    if (const auto* own = qobject_cast<const TQvCustomLabel*>(label))
        return own->x() + own->TextRect().left() + own->fontMetrics().horizontalAdvance(DrawnText(own->Caption()));
    return label->x() + label->width();
}

void ClearColumn(std::initializer_list<const QWidget*> captions, int designLeft,
                 std::initializer_list<QWidget*> fields) {
    int right = 0;
    for (const QWidget* caption : captions) right = std::max(right, CaptionRight(caption));
    // If the captions end at 95 and the column starts at 96, the shift is 95 + 3 - 96 = 2. If they
    // end at 80, the result is negative and is clamped to 0, so fields never move left.
    const int shift = std::max(0, right + CaptionGap - designLeft);
    for (QWidget* field : fields) field->move(field->x() + shift, field->y());
}

} // namespace vv
