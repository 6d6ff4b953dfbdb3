/*
 * Builds a small toolbar handle and turns a left press followed by enough movement into a file
 * drag. The press position is kept in pressedAt_, mouse moves are measured against it, and
 * startDrag then asks the editor for the file. The editor hears back only if the drop was
 * accepted. isDragging_ blocks a second drag while one is running.
 */
#include "app/editor/EditorDragHandle.h"

#include "app/services/Symbols.h"
#include "app/services/Theme.h"
#include "platform/pasteboard/DragSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace kivano {

namespace {

constexpr int kDragThreshold = 3;

QPixmap dragPixmap(const QImage& preview, qreal ratio)
{
    const QSize size = EditorDragHandle::dragImageSize(preview.isNull() ? QSize() : preview.size());
    // The pixmap is allocated in device pixels but painted in logical ones: 120 x 80 at ratio 2
    // allocates 240 x 160. The ratio must be set before painting for the preview to fill it.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (!preview.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), preview);
    }
    return pixmap;
}

} // namespace

EditorDragHandle::EditorDragHandle(DragSourceEditor& editor, QWidget* parent)
    : QWidget(parent)
    , editor_(editor)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("editorDragHandle"));
    QColor background = Theme::accent();
    background.setAlphaF(0.15f);
    setStyleSheet(QStringLiteral("#editorDragHandle { background: %1; border-radius: 7px; }").arg(background.name(QColor::HexArgb)));
    setToolTip(tr("끌어서 다른 앱에 놓기 (편집 내용이 저장됨)"));
    setCursor(Qt::OpenHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(4);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("hand.draw"), 14, Theme::accent(), devicePixelRatioF()));
    auto* label = new QLabel(tr("끌어 놓기"), this);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::accent().name()));
    for (QLabel* child : {symbol, label}) {
        // Presses on the icon or the text pass through to the handle, which does all the mouse
        // tracking.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(child);
    }
}

QSize EditorDragHandle::dragImageSize(QSize preview)
{
    if (preview.isEmpty())
        return {120, 80};
    // Small previews are never enlarged. A 1920 x 1080 preview becomes 240 x 135, while 100 x 50
    // stays as it is.
    const double width = std::min(240, preview.width());
    return {int(width), int(std::lround(preview.height() * width / std::max(1, preview.width())))};
}

void EditorDragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position().toPoint();
}

void EditorDragHandle::mouseReleaseEvent(QMouseEvent*)
{
    pressedAt_.reset();
}

void EditorDragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (isDragging_ || !pressedAt_)
        return;
    const QPoint moved = event->position().toPoint() - *pressedAt_;
    // The distance must exceed the threshold: a move of (2, 2) is about 2.8 and does nothing, (3,
    // 1) is about 3.2 and starts the drag.
    if (std::hypot(moved.x(), moved.y()) <= kDragThreshold)
        return;
    startDrag();
}

void EditorDragHandle::startDrag()
{
    const auto file = editor_.fileForDragging();
    if (!file)
        return;
    isDragging_ = true;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file->path)});
    const QPixmap pixmap = dragPixmap(file->image, devicePixelRatioF());
    const QPoint hotSpot(int(pixmap.deviceIndependentSize().width() / 2), int(pixmap.deviceIndependentSize().height() / 2));
    // The handle can be destroyed while the drag runs, so no member may be touched afterwards
    // until this pointer has been checked.
    QPointer<EditorDragHandle> self(this);
    const Qt::DropAction action = DragSource::exec(this, data, pixmap, hotSpot);
    if (!self)
        return;
    isDragging_ = false;
    // The release that ends a drag may not arrive as a mouse event here, so the press is cleared
    // by hand.
    pressedAt_.reset();
    if (action != Qt::IgnoreAction)
        editor_.didDropFile();
}

} // namespace kivano
