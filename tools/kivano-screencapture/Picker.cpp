/*
 * Turns pointer and key input into one pick or a cancel. In area mode press() sets dragStart_,
 * move() follows the pointer and release() emits the area; in window mode move() keeps hovered_ up
 * to date and press() emits the window. changed() goes out whenever selection() may give a new
 * answer.
 */
#include "Picker.h"

namespace kivano {

namespace {

// Both corners count as inside: (10, 10) and (14, 12) span 5x3.
QRect spanned(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

Picker::Picker(QList<TopLevelWindows::Window> windows, bool allowsWindows, bool startsWithWindows, QPoint pointer)
    : windows_(std::move(windows))
    , allowsWindows_(allowsWindows)
    , windowMode_(allowsWindows && startsWithWindows)
{
    move(pointer);
}

std::optional<QRect> Picker::selection() const
{
    if (windowMode_)
        return hovered_ ? std::optional<QRect>(hovered_->frame) : std::nullopt;
    if (!dragStart_)
        return std::nullopt;
    return spanned(*dragStart_, pointer_);
}

void Picker::press(QPoint native, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        emit cancelled();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    pointer_ = native;
    if (windowMode_) {
        hovered_ = TopLevelWindows::at(windows_, native);
        if (hovered_)
            emit windowPicked(*hovered_);
        return;
    }
    dragStart_ = native;
    emit changed();
}

void Picker::move(QPoint native)
{
    pointer_ = native;
    if (windowMode_)
        hovered_ = TopLevelWindows::at(windows_, native);
    emit changed();
}

void Picker::release(QPoint native)
{
    // Nothing to finish without a drag, for instance after Space dropped it.
    if (!dragStart_ || windowMode_)
        return;
    const QPoint start = *dragStart_;
    const QRect area = spanned(start, native);
    dragStart_.reset();
    // A click is not an area: pixel rectangles end one short of the far corner.
    if (area.width() < 2 || area.height() < 2) {
        emit changed();
        return;
    }
    // The span of 5x3 is emitted as 4x2; the check above leaves at least 1x1.
    emit areaPicked(QRect(area.topLeft(), area.size() - QSize(1, 1)), start);
}

void Picker::key(int key)
{
    if (key == Qt::Key_Escape) {
        emit cancelled();
    } else if (key == Qt::Key_Space && allowsWindows_) {
        windowMode_ = !windowMode_;
        dragStart_.reset();
        // Looked up at the last known position, since the pointer need not move after Space.
        hovered_ = windowMode_ ? TopLevelWindows::at(windows_, pointer_) : std::nullopt;
        emit changed();
    }
}

} // namespace kivano
