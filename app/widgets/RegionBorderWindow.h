#pragma once

#include <QWidget>

namespace kivano {

// The dashed accent outline around a region during the self timer, the scrolling capture and a
// recording. The window's shape is the dashes alone, all of them outside the region: grabs of
// the region never contain it, and clicks inside the region and between the dashes go through.
// Its owner shows (OverlayWindow::orderFront) and hides it; it never takes focus.
class RegionBorderWindow : public QWidget {
    Q_OBJECT
public:
    // `region` in Qt's global coordinates (points, upper-left origin).
    explicit RegionBorderWindow(const QRect& region);

    static constexpr int kOutset = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kivano
