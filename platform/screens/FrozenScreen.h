#pragma once

#include <QRect>
#include <QSize>
#include <memory>

class QWindow;

namespace kivano {

// A copy of a rectangle of the screen kept in the X server, made in order with Qt's own
// requests. A window shows it the moment it maps, before one pixel is painted, and a grabber
// reads the still from it while the screen goes on changing. GUI thread.
class FrozenScreen {
public:
    // Copies the rectangle of the root window now; none without an X display.
    static std::shared_ptr<FrozenScreen> take(const QRect& native);
    // Returns once the server has made every copy taken so far: another connection may read
    // them from then on.
    static void settle();
    // The pixmap is kept for the next copy of the same size.
    ~FrozenScreen();
    FrozenScreen(const FrozenScreen&) = delete;
    FrozenScreen& operator=(const FrozenScreen&) = delete;

    quint32 pixmap() const { return pixmap_; }

    // Makes the copy the background of a top-level window, so that the window shows it as soon
    // as it maps; false when the window cannot take it (a depth other than the screen's).
    bool showBehind(QWindow* window) const;
    // Leaves the window without a background again, so the server can let the copy go.
    static void clearBehind(QWindow* window);

private:
    FrozenScreen(quint32 pixmap, const QSize& size);

    quint32 pixmap_;
    QSize size_;
};

} // namespace kivano
