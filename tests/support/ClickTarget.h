#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace kivano::test {

// A window of one colour that counts the presses it gets: the thing beneath floating panels
// in tests of click-through and of what a grab shows.
class ClickTarget : public QWidget {
public:
    static inline const QColor kColour{0x30, 0x70, 0xd0};

    ClickTarget(const QRect& frame, Qt::WindowFlags flags);
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Moves the pointer there and clicks the left button through xdotool.
void clickAt(QPoint point);

// Colours equal within a tolerance per channel.
bool sameColour(const QColor& a, const QColor& b, int tolerance);

} // namespace kivano::test
