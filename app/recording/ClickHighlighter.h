#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <mutex>

namespace kivano {

// A short ripple wherever a mouse button is pressed while recording: orange for the left
// button, blue for the right. Without a compositor an on-screen overlay cannot be see-through,
// so the ripples are painted into the recorded frames instead. Presses arrive from the screen
// stream's thread and frames are painted there; the window list comes from the GUI thread.
class ClickHighlighter {
public:
    static constexpr double kRadius = 22;     // points
    static constexpr double kLineWidth = 3;   // points
    static constexpr qint64 kDuration = 500'000'000; // nanoseconds
    static constexpr double kStartScale = 0.35;

    static QColor color(bool secondary);

    // Takes presses inside `screen` (native pixels, `scale` pixels per point); stops any earlier run.
    void start(const QRect& screen, double scale);
    void stop();
    bool isStarted() const;

    // The program's own windows: presses over them make no ripple.
    void setOwnWindows(const QSet<quint32>& windows);

    // A press of button 1 (primary) or 3 (secondary) at a root position over a top-level window.
    void press(int button, QPoint position, quint32 window, qint64 now);
    // Draws the running ripples onto a frame whose top-left is `origin`; true while any runs.
    bool paint(QImage& frame, QPoint origin, qint64 now);

private:
    struct Ripple {
        QPoint position;
        bool secondary = false;
        qint64 start = 0;
    };

    mutable std::mutex mutex_;
    bool started_ = false;
    QRect screen_;
    double scale_ = 1;
    QSet<quint32> ownWindows_;
    QList<Ripple> ripples_;
};

} // namespace kivano
