#pragma once

#include <QList>
#include <QPoint>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace kivano {

class CaptureStore;
class ItemActions;
class OverlayButton;

// The strip under the cards: counts the captures on the stack and the hidden ones, opens the
// history window, closes every card at once, and drags all captures out in one go.
class StackFooterView : public QWidget {
    Q_OBJECT
public:
    // `showHistory` brings up the history window.
    StackFooterView(CaptureStore& store, ItemActions& actions, std::function<void()> showHistory,
                    QWidget* parent = nullptr);

    using QWidget::update;
    void update(int total, int hidden);
    // The full label; the one shown is cut at its tail when the buttons leave too little room.
    const QString& labelText() const { return labelText_; }
    bool isDragging() const { return !draggedIDs_.isEmpty(); }
    // A drag with an image that can be dropped is over the footer.
    bool isDropTarget() const { return isDropTarget_; }

signals:
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutChildren();
    void dragAll(const QPoint& pointer);
    QPixmap pileImage(const QList<QRectF>& frames, const QList<QImage>& images, QRect* bounds) const;

    CaptureStore& store_;
    ItemActions& actions_;
    std::function<void()> showHistory_;
    QLabel* label_;
    QString labelText_;
    OverlayButton* historyButton_;
    OverlayButton* closeAllButton_;
    std::optional<QPoint> mouseDown_;
    QList<QUuid> draggedIDs_;
    bool isDropTarget_ = false;
};

} // namespace kivano
