/*
 * Builds the coloured window that tests click on, sends real pointer clicks through an outside
 * tool, and compares colours.
 */
#include "support/ClickTarget.h"

#include "support/XSession.h"

#include <QPalette>

#include <cstdlib>

namespace kivano::test {

ClickTarget::ClickTarget(const QRect& frame, Qt::WindowFlags flags) : QWidget(nullptr, flags)
{
    setGeometry(frame);
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, kColour);
    setPalette(palette);
}

void clickAt(QPoint point)
{
    runTool({"xdotool", "mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// The tolerance is inclusive and alpha is ignored: with 3, a red of 48 matches 51 but not 52.
bool sameColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace kivano::test
