#pragma once

#include "core/store/CaptureItem.h"

#include <QColor>
#include <QPoint>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace kivano {

class AspectImageView;
class CaptureStore;
class ItemActions;
class OverlayButton;

// What a card tells the rest of the stack about the pointer: a click that did not drag, every
// move over it (with the card's window), and leaving it or starting a drag.
struct CardHooks {
    std::function<void(const QUuid&)> clicked;
    std::function<void(const QUuid&, QWidget* window)> pointerMoved;
    std::function<void(const QUuid&)> pointerLeft;
};

// One card of the stack: the capture's thumbnail with its size or kind, a badge for videos,
// GIFs, text and links, and a dark overlay of buttons that fades in while the pointer moves over
// the card. Dragging the card takes the capture out to another application.
class CardView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal overlayAlpha READ overlayAlpha WRITE setOverlayAlpha)
public:
    CardView(const CaptureItem& item, CaptureStore& store, ItemActions& actions, CardHooks hooks = {},
             QWidget* parent = nullptr);

    QUuid itemID() const { return itemID_; }
    // Refreshes the picture, the size, the buttons and the badge from the store.
    void reloadImage();
    void setNewest(bool newest);
    bool isNewest() const { return isNewest_; }
    // A drag with an image that can be dropped is over the card.
    bool isDropTarget() const { return isDropTarget_; }
    void updateBorder();
    int borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }

    bool isHovering() const { return isHovering_; }
    bool isDragging() const { return isDragging_; }
    qreal overlayAlpha() const;
    void setOverlayAlpha(qreal alpha);

signals:
    // A drag of this card has ended; its panel may go now.
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OverlayButton* addButton(const char* name, OverlayButton* button);
    void layoutChildren();
    void fadeOverlay(qreal alpha);
    // The pointer has gone: the overlay fades and the hover keys go.
    void pointerLeft();
    void leaveUnlessPointerIsOn();
    void beginDrag();
    QPixmap dragImage(const CaptureItem& item) const;

    QUuid itemID_;
    CaptureStore& store_;
    ItemActions& actions_;
    CardHooks hooks_;
    AspectImageView* imageView_;
    QWidget* hoverView_;
    QGraphicsOpacityEffect* hoverOpacity_;
    QPropertyAnimation* hoverFade_;
    OverlayButton* copyButton_;
    OverlayButton* saveButton_;
    OverlayButton* closeButton_;
    OverlayButton* pinButton_;
    OverlayButton* editButton_;
    OverlayButton* textButton_;
    OverlayButton* cutoutButton_;
    QLabel* infoLabel_;
    QLabel* mediaBadge_;
    QWidget* border_;
    std::optional<QPoint> mouseDown_; // global position of the press
    bool isDragging_ = false;
    bool isHovering_ = false;
    bool isNewest_ = false;
    bool isDropTarget_ = false;
    int borderWidth_ = 1;
    QColor borderColor_;
};

} // namespace kivano
