#pragma once

#include "app/capture/SelectionOverlay.h"
#include "core/capture/SelectionGeometry.h"

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace kivano {

// One display's frozen still with the drag, the dimmed outside, the size badge, the loupe and
// the hint. Model values are in the screen's points from its lower-left corner (y up); they
// turn into widget coordinates only for painting and from events.
class SelectionView : public QWidget {
    Q_OBJECT
public:
    SelectionView(const SelectionOverlay::Target& target, bool allowsWindowMode, bool clickSelectsScreen,
                  const QString& hint, SelectionOverlay* overlay);

    const SelectionOverlay::Target& target() const { return target_; }
    double scale() const { return scale_; }
    std::optional<QRectF> selection() const { return selection_; }
    bool isHintShown() const { return hintShown_; }

    // Shows the hint when asked and draws the loupe at once when the pointer is on this screen.
    void start(bool showingHint);
    // Shift or Alt went down or up: a running drag takes the new shape without a pointer move.
    void reshape(SelectionGeometry::Modifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Badge {
        QString text;
        QRectF frame; // points, lower-left origin
        bool visible = false;
    };

    QSizeF bounds() const { return QSizeF(width(), height()); }
    QPointF toModel(QPointF widgetPoint) const;
    QRectF toWidget(const QRectF& rect) const;

    void updateMouse(QPointF mouse);
    void updateLoupe(QPointF point);
    void modifierChanged(QKeyEvent* event, bool down);
    void finishWith(const QRectF& rect);
    void setBadgeText(Badge& badge, const QString& text) const;
    QRect dirtyArea() const;
    void scheduleRepaint();

    void paintStill(QPainter& painter, const QRegion& region) const;
    void paintSelection(QPainter& painter) const;
    void paintLoupe(QPainter& painter) const;
    void paintBadge(QPainter& painter, const Badge& badge, qreal opacity) const;

    SelectionOverlay::Target target_;
    bool allowsWindowMode_;
    bool clickSelectsScreen_;
    QString hint_;
    QPointer<SelectionOverlay> overlay_;
    double scale_;

    std::optional<QPointF> dragStart_;
    std::optional<QRectF> selection_;
    std::optional<QPointF> lastMouse_;
    QRectF loupeFrame_;
    bool loupeVisible_ = false;
    QImage loupePixels_;
    Badge infoBadge_;
    Badge sizeBadge_;
    Badge hintBadge_;
    bool hintShown_ = false;
    bool dimmed_ = false;
    QRect painted_;
    qreal hintOpacity_ = 1;
    QVariantAnimation hintFade_;
};

} // namespace kivano
