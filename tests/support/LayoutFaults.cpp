/*
 * Compares the geometry widgets really have with the size their content asks for, and gathers the
 * mismatches as lines of text. layoutFaults walks the window and its visible descendants, sends
 * labels with text to checkLabel and controls to checkControl, and runs checkSiblings on each
 * widget as a parent. The checks append to one shared list, so an empty result means none of them
 * found anything. Sizes are read as they stand, so the window has to be laid out before the call.
 */
#include "support/LayoutFaults.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kivano::test {

namespace {

const QChar kEllipsis(0x2026);

QString nameOf(const QWidget& widget)
{
    const auto* label = qobject_cast<const QLabel*>(&widget);
    // Widgets other than labels are asked for their "text" property by name; one without it gives
    // an invalid variant, which turns into an empty string.
    const QString text = label ? label->text() : widget.property("text").toString();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget.metaObject()->className()), text, widget.objectName());
}

bool isControl(const QWidget& widget)
{
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QComboBox*>(&widget)
        || qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget)
        || qobject_cast<const QAbstractSlider*>(&widget);
}

// Picture labels and empty ones are left out, since they have no text that could be cut.
bool showsText(const QWidget& widget)
{
    const auto* label = qobject_cast<const QLabel*>(&widget);
    return label && !label->text().isEmpty() && label->pixmap().isNull();
}

// A label with a buddy reads a single "&" as a mnemonic: drops it and underlines the next letter.
bool showsMnemonic(const QLabel& label)
{
    if (!label.buddy())
        return false;
    const QString text = label.text();
    // Stops one short of the end so that the next character can be read; a lone "&" at the very
    // end is not counted.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return true;
        // "&&" stands for one shown "&", so both are stepped over: "A && B" gives false, while
        // "&&&x" gives true at its third "&".
        ++i;
    }
    return false;
}

void checkLabel(const QLabel& label, QStringList& faults)
{
    const QString name = nameOf(label);
    if (showsMnemonic(label))
        faults << QStringLiteral("%1: its \"&\" underlines a letter instead of showing").arg(name);
    // A wrapping label can be narrow as long as it is high enough, so only its height is checked,
    // against the height for its present width.
    if (label.wordWrap()) {
        if (label.height() < label.heightForWidth(label.width()))
            faults << QStringLiteral("%1: %2 high, its text needs %3").arg(name).arg(label.height()).arg(label.heightForWidth(label.width()));
    } else {
        // Without wrapping, the size hint covers the whole text, so either side falling short
        // means a cut.
        const QSize needed = label.sizeHint();
        if (label.width() < needed.width() || label.height() < needed.height())
            faults << QStringLiteral("%1: %2×%3, its text needs %4×%5")
                          .arg(name).arg(label.width()).arg(label.height()).arg(needed.width()).arg(needed.height());
    }
    // A text shortened beforehand fits its label and passes the size checks. A tooltip that
    // differs from it is taken as the full text; an ellipsis with no tooltip, as in "Loading…", is
    // no fault.
    if (label.text().endsWith(kEllipsis) && !label.toolTip().isEmpty() && label.toolTip() != label.text())
        faults << QStringLiteral("%1: cut with an ellipsis").arg(name);
}

void checkControl(const QWidget& control, QStringList& faults)
{
    // A widget without a minimum hint gives -1 × -1, which no real size falls below, so it is not
    // reported.
    const QSize smallest = control.minimumSizeHint();
    if (control.width() < smallest.width() || control.height() < smallest.height())
        faults << QStringLiteral("%1: squeezed to %2×%3, needs %4×%5")
                      .arg(nameOf(control)).arg(control.width()).arg(control.height())
                      .arg(smallest.width()).arg(smallest.height());
}

void checkSiblings(const QWidget& parent, const QWidget& window, QStringList& faults)
{
    // Only direct children of one parent are compared, because geometry() is in the parent's
    // coordinates.
    QList<const QWidget*> shown;
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(&window) && (isControl(*widget) || showsText(*widget)))
            shown.append(widget);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Starting after i names each pair once and keeps a widget from being compared with
        // itself.
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            // Touching edges do not count: a widget at x 0 with width 10 and one at x 10 share no
            // pixel.
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(nameOf(*shown[i]), nameOf(*shown[j]));
        }
    }
}

} // namespace

QStringList layoutFaults(const QWidget& window)
{
    QStringList faults;
    // findChildren returns descendants only, so the window's own children are compared here.
    checkSiblings(window, window, faults);
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(&window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && showsText(*label))
            checkLabel(*label, faults);
        else if (isControl(*widget))
            checkControl(*widget, faults);
        checkSiblings(*widget, window, faults);
    }
    return faults;
}

} // namespace kivano::test
