/*
 * Collects mouse presses as ripples and draws them into recorded frames. press() appends one while
 * started, and paint() drops the expired ones and draws the rest by their age. One mutex guards
 * the shared state, as calls come from different threads. start() and stop() clear the ripples but
 * keep the window list.
 */
#include "app/recording/ClickHighlighter.h"

#include "app/services/Theme.h"

#include <QPainter>

namespace kivano {

namespace {

// Core Animation's ease-out curve, near enough for a half-second ripple.
double easeOut(double t)
{
    return 1 - (1 - t) * (1 - t);
}

} // namespace

QColor ClickHighlighter::color(bool secondary)
{
    return secondary ? QColor(0, 122, 255) : Theme::accent();
}

void ClickHighlighter::start(const QRect& screen, double scale)
{
    const std::lock_guard lock(mutex_);
    started_ = true;
    screen_ = screen;
    scale_ = scale;
    ripples_.clear();
}

void ClickHighlighter::stop()
{
    const std::lock_guard lock(mutex_);
    started_ = false;
    ripples_.clear();
}

bool ClickHighlighter::isStarted() const
{
    const std::lock_guard lock(mutex_);
    return started_;
}

void ClickHighlighter::setOwnWindows(const QSet<quint32>& windows)
{
    const std::lock_guard lock(mutex_);
    ownWindows_ = windows;
}

void ClickHighlighter::press(int button, QPoint position, quint32 window, qint64 now)
{
    const std::lock_guard lock(mutex_);
    // Positions are tested in the native pixels given to start(), before paint() shifts them by
    // the frame's origin.
    if (!started_ || (button != 1 && button != 3) || !screen_.contains(position) || ownWindows_.contains(window))
        return;
    ripples_.append({position, button == 3, now});
}

bool ClickHighlighter::paint(QImage& frame, QPoint origin, qint64 now)
{
    const std::lock_guard lock(mutex_);
    // A ripple aged exactly kDuration is dropped, so progress below stays under 1.
    ripples_.removeIf([now](const Ripple& r) { return now - r.start >= kDuration; });
    if (ripples_.isEmpty())
        return false;
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Ripple& ripple : ripples_) {
        // A press stamped later than the frame counts as age 0. At 250 ms, easeOut(0.5) gives
        // 0.75, so the ripple has 0.8375 of its full radius and an outline alpha of 0.25.
        const double progress = easeOut(double(std::max<qint64>(0, now - ripple.start)) / double(kDuration));
        const double grown = kStartScale + (1 - kStartScale) * progress;
        QColor outline = color(ripple.secondary);
        outline.setAlphaF(float(1 - progress));
        QColor fill = color(ripple.secondary);
        fill.setAlphaF(float(0.25 * (1 - progress)));
        painter.setPen(QPen(outline, kLineWidth * scale_ * grown));
        painter.setBrush(fill);
        const double radius = kRadius * scale_ * grown;
        painter.drawEllipse(QPointF(ripple.position - origin), radius, radius);
    }
    return true;
}

} // namespace kivano
