/*
 * Draws the trim range over a filmstrip and turns mouse drags into times. TrimStrip holds all the
 * state and TrimBar's setters and getters pass through to it. A dragged handle changes the strip's
 * range first and is then signalled, while a dragged playhead is only signalled: it moves on
 * screen when the owner answers with setPlayhead().
 */
#include "app/recording/TrimBar.h"

#include "app/services/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace kivano {

namespace {

constexpr int kHandleWidth = 12;
constexpr int kStripHeight = 48;
// The shortest range the handles leave, in seconds (less for a movie shorter than ten times it).
constexpr double kShortestRange = 0.1;

} // namespace

// The filmstrip with the range and the playhead drawn over it.
class TrimStrip : public QWidget {
public:
    explicit TrimStrip(TrimBar* bar)
        : QWidget(bar)
        , bar_(bar)
    {
        setMinimumSize(240, kStripHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    // In seconds, like the three below. While it is 0, xAt() puts every time at the film's left
    // edge and timeAt() returns 0.
    double duration = 0;
    double start = 0;
    std::optional<double> end;
    double playhead = 0;
    bool trimming = false;
    QList<QImage> frames;

    // The film between the handles.
    QRectF film() const { return QRectF(rect()).adjusted(kHandleWidth, 2, -kHandleWidth, -2); }

    // Times outside the movie land on the film's ends. On a strip 324 wide the film runs from 12
    // to 312, so 2.5 of 10 seconds is at 12 + 75 = 87.
    double xAt(double seconds) const
    {
        const QRectF f = film();
        return f.left() + (duration > 0 ? std::clamp(seconds / duration, 0.0, 1.0) : 0) * f.width();
    }

    // The inverse of xAt(): 87 gives 2.5 seconds again, and 400, beyond the film, gives 10. The
    // lower bound on the width avoids dividing by zero on a very narrow strip.
    double timeAt(double x) const
    {
        const QRectF f = film();
        return duration * std::clamp((x - f.left()) / std::max(1.0, f.width()), 0.0, 1.0);
    }

    // The handles sit outside the kept range: the start handle ends where the range begins, the
    // end handle begins where it ends. They hide no kept frame and do not overlap however short
    // the range is, and film() leaves the margins they need at both ends.
    QRect handleRect(TrimBar::Handle handle) const
    {
        if (handle == TrimBar::Handle::start)
            return QRect(int(std::floor(xAt(start))) - kHandleWidth, 0, kHandleWidth, height());
        return QRect(int(std::ceil(xAt(end.value_or(duration)))), 0, kHandleWidth, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF f = film();
        painter.fillRect(f, QColor(30, 30, 30));
        paintFrames(painter, f);
        const double left = xAt(start);
        const double right = xAt(end.value_or(duration));
        const QColor dim(0, 0, 0, 150);
        // Darkens what is cut off. This has to come after the frames and before the border,
        // handles and playhead, which stay bright.
        painter.fillRect(QRectF(f.left(), f.top(), left - f.left(), f.height()), dim);
        painter.fillRect(QRectF(right, f.top(), f.right() - right, f.height()), dim);
        const QColor frame = trimming ? Theme::accent() : QColor(160, 160, 160);
        painter.setPen(QPen(frame, 3));
        // The pen is 3 wide, so an inset of 1.5 keeps the whole line inside the widget.
        painter.drawRect(QRectF(left, 1.5, right - left, height() - 3));
        for (TrimBar::Handle handle : {TrimBar::Handle::start, TrimBar::Handle::end}) {
            QPainterPath path;
            path.addRoundedRect(handleRect(handle), 4, 4);
            painter.fillPath(path, frame);
        }
        const double x = xAt(playhead);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        dragging_.reset();
        // The grab areas reach 3 pixels past the handles and can overlap on a short range. The
        // start handle is tested last and so wins.
        for (TrimBar::Handle handle : {TrimBar::Handle::end, TrimBar::Handle::start}) {
            if (trimming && handleRect(handle).adjusted(-3, 0, 3, 0).contains(at))
                dragging_ = handle;
        }
        // A handle keeps where it was taken; the playhead jumps to the pointer.
        grabOffset_ = dragging_ ? at.x() - xAt(*dragging_ == TrimBar::Handle::start ? start : end.value_or(duration)) : 0;
        // A press that takes no handle moves the playhead, so with trimming off the whole strip
        // scrubs.
        draggingPlayhead_ = !dragging_;
        if (draggingPlayhead_)
            move(at.x());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(event->position().x());
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_.reset();
        draggingPlayhead_ = false;
    }

private:
    void paintFrames(QPainter& painter, const QRectF& f)
    {
        if (frames.isEmpty())
            return;
        painter.save();
        painter.setClipRect(f);
        const double width = f.width() / frames.size();
        // Each frame fills an equal cell and is cropped evenly, not squeezed. Ten frames on a film
        // of 300×44 get cells 30 wide; a 16:9 frame scaled to about 78×44 loses 24 on each side.
        for (int i = 0; i < frames.size(); ++i) {
            const QRectF cell(f.left() + i * width, f.top(), width, f.height());
            QSizeF size = frames[i].size();
            size.scale(cell.size(), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(), size);
            target.moveCenter(cell.center());
            painter.save();
            painter.setClipRect(cell, Qt::IntersectClip);
            painter.drawImage(target, frames[i]);
            painter.restore();
        }
        painter.restore();
    }

    // A handle keeps the shortest range from the other one; the playhead stays on the film.
    void move(double pointerX)
    {
        // Taking out the offset keeps a handle from jumping when it is grabbed off its edge. A
        // start handle at 87 taken at 80 has an offset of -7, so the pointer at 90 puts it at 97.
        const double t = timeAt(pointerX - grabOffset_);
        // 0.1 seconds for a movie of 10 seconds, 0.05 for one of half a second.
        const double shortest = std::min(kShortestRange, duration / 10);
        if (dragging_ == TrimBar::Handle::start) {
            start = std::clamp(t, 0.0, std::max(0.0, end.value_or(duration) - shortest));
            update();
            emit bar_->rangeMoved(TrimBar::Handle::start);
        } else if (dragging_ == TrimBar::Handle::end) {
            // The start may lie closer to the movie's end than the shortest range, as setRange()
            // takes any value. The inner minimum keeps the lower bound from passing the upper,
            // which std::clamp requires.
            const double moved = std::clamp(t, std::min(duration, start + shortest), duration);
            // A handle pulled right to the end means no end at all, the same form setRange()
            // takes.
            end = moved >= duration ? std::nullopt : std::optional(moved);
            update();
            emit bar_->rangeMoved(TrimBar::Handle::end);
        } else if (draggingPlayhead_) {
            emit bar_->scrubbed(t);
        }
    }

    TrimBar* bar_;
    std::optional<TrimBar::Handle> dragging_;
    bool draggingPlayhead_ = false;
    double grabOffset_ = 0;
};

TrimBar::TrimBar(QWidget* parent)
    : QWidget(parent)
    , strip_(new TrimStrip(this))
    , cancelButton_(new QPushButton(tr("취소"), this))
    , okButton_(new QPushButton(tr("다듬기"), this))
{
    setObjectName(QStringLiteral("trimBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(strip_, 1);
    row->addWidget(cancelButton_);
    row->addWidget(okButton_);
    for (QPushButton* button : {cancelButton_, okButton_}) {
        // Neither button takes the keyboard focus or becomes a dialog's default, so Enter does not
        // press them by accident.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(okButton_, &QPushButton::clicked, this, [this] { emit finished(true); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { emit finished(false); });
    setTrimming(false);
}

void TrimBar::setDuration(double seconds)
{
    strip_->duration = std::max(0.0, seconds);
    strip_->update();
}

void TrimBar::setFilmstrip(const QList<QImage>& frames)
{
    strip_->frames = frames;
    strip_->update();
}

// Stored as given and not signalled; rangeMoved comes from dragging alone. Drawing clamps the
// times to the film.
void TrimBar::setRange(double start, std::optional<double> end)
{
    strip_->start = start;
    strip_->end = end;
    strip_->update();
}

void TrimBar::setPlayhead(double seconds)
{
    strip_->playhead = seconds;
    strip_->update();
}

// The range stays as it is when trimming goes off; only the handles and the two buttons stop
// responding.
void TrimBar::setTrimming(bool on)
{
    strip_->trimming = on;
    okButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
    strip_->update();
}

bool TrimBar::isTrimming() const
{
    return strip_->trimming;
}

double TrimBar::start() const
{
    return strip_->start;
}

std::optional<double> TrimBar::end() const
{
    return strip_->end;
}

QRect TrimBar::handleRect(Handle handle) const
{
    // The strip answers in its own coordinates, so its position in the bar is added.
    return strip_->handleRect(handle).translated(strip_->pos());
}

QPoint TrimBar::pointAt(double seconds) const
{
    return QPoint(int(std::lround(strip_->xAt(seconds))), strip_->height() / 2) + strip_->pos();
}

} // namespace kivano
