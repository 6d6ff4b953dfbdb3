#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

namespace kivano::test {

// A frameless window of one colour that no window manager moves: a mark on the screen that a
// recording is to show as the test paints it.
class SolidWindow : public QWidget {
public:
    SolidWindow(const QRect& frame, const QColor& colour);
    // Shows it and waits until the server shows it.
    bool showExposed();
    // Paints it in `colour` at once.
    void paint(const QColor& colour);
};

} // namespace kivano::test
