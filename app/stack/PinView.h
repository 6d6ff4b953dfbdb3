#pragma once

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QGraphicsOpacityEffect;
class QMenu;

namespace kivano {

class AspectImageView;
class OverlayButton;

// The content of a pinned capture's window: the image stretched to the window, a close button
// that shows while the pointer is over it, and a label that briefly shows the opacity. The
// pointer moves the window, resizes it by its edges, zooms it with Ctrl and the wheel or a
// pinch, and changes its opacity with the wheel or the menu.
class PinView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> copy;
        std::function<void()> open;
    };

    PinView(const QUuid& itemID, const QImage& image, Actions actions, QWidget* parent = nullptr);

    // The context menu, built afresh; the caller owns it.
    QMenu* menu();
    void setOpacity(double opacity);
    void zoom(double factor);
    QLabel* opacityLabel() const { return opacityLabel_; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& position) const;
    void showOpacity();
    void fadeCloseButton(qreal alpha);

    QUuid itemID_;
    Actions actions_;
    AspectImageView* imageView_;
    OverlayButton* closeButton_;
    QGraphicsOpacityEffect* closeOpacity_;
    QLabel* opacityLabel_;
    QGraphicsOpacityEffect* labelOpacity_;
    QTimer hideLabel_;
    // A press that may become a move or resize, handed to the window manager once the pointer
    // moves, or made by hand when no window manager takes it (`byHand`).
    struct Drag {
        QPoint pointer;
        QRect frame;
        Qt::Edges edges;
        bool byHand = false;
    };
    std::optional<Drag> drag_;
};

} // namespace kivano
