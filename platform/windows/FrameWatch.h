#pragma once

#include <QObject>

class QWidget;

namespace kivano {

// Tells when the window manager changes the frame it draws around a top-level window
// (_NET_FRAME_EXTENTS): a frame that grows or shrinks moves the window's outer edges without
// moving the window. Off X11 it never tells. GUI thread only.
class FrameWatch : public QObject {
    Q_OBJECT
public:
    // Watches `window` for as long as this lives.
    FrameWatch(QWidget* window, QObject* parent);
    ~FrameWatch() override;

signals:
    // Sent after Qt has heard of the new frame, so the window's frame geometry is the new one.
    void frameChanged();

private:
    class Filter;
    Filter* filter_ = nullptr;
};

} // namespace kivano
