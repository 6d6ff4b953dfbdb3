/*
 * Fills a bare top-level widget with one palette colour, at the frame it is given.
 */
#include "support/SolidWindow.h"

#include <QTest>

namespace kivano::test {

SolidWindow::SolidWindow(const QRect& frame, const QColor& colour)
    : QWidget(nullptr, Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint)
{
    setGeometry(frame);
    setAutoFillBackground(true);
    setPalette(QPalette(colour));
}

bool SolidWindow::showExposed()
{
    show();
    return QTest::qWaitForWindowExposed(this);
}

void SolidWindow::paint(const QColor& colour)
{
    setPalette(QPalette(colour));
    // repaint() paints before it returns, where update() would leave it to the event loop.
    repaint();
}

} // namespace kivano::test
