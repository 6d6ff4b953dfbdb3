#pragma once

#include "app/editor/AnnotationRenderer.h"
#include "core/editor/Annotation.h"
#include "core/editor/AnnotationTool.h"
#include "core/editor/CanvasEditing.h"
#include "core/editor/CanvasGeometry.h"
#include "core/capture/CaptureBackground.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>


namespace kivano {

// The editing surface of one annotation editor: the capture, a live preview of its background,
// the marks, the mark being drawn and the selection. Marks live in image pixels; the canvas alone
// maps them to its view.
class AnnotationCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Command { copy, save };

    AnnotationCanvas(const QImage& base, double imageScale, QList<Annotation> annotations, QWidget* parent = nullptr);
    ~AnnotationCanvas() override;

    const QList<Annotation>& annotations() const { return annotations_; }
    AnnotationRenderer& renderer() { return renderer_; }
    double imageScale() const { return imageScale_; }
    AnnotationTool tool() const { return tool_; }
    void setTool(AnnotationTool tool);
    const RGBAColor& color() const { return color_; }
    void setColor(const RGBAColor& color) { color_ = color; }
    StrokeSize strokeSize() const { return size_; }
    void setStrokeSize(StrokeSize size) { size_ = size; }
    const CaptureBackground& background() const { return background_; }
    void setBackground(const CaptureBackground& background);
    const QImage& wallpaper() const { return wallpaper_; }
    void setWallpaper(const QImage& wallpaper);
    std::optional<QUuid> selectedID() const { return selectedID_; }
    const std::optional<Annotation>& draft() const { return draft_; }
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // Where the image and its padding lie in the view now.
    CanvasGeometry geometry() const;
    // Gives the selected mark the current colour and size (one undo step, even when unchanged).
    void applyStyleToSelection();

    // Text entry: the open field, if any; committing turns it into a mark.
    QLineEdit* textField() const { return textField_; }
    void beginTextEditing(QPointF imagePoint);
    void commitTextEditing();

    std::function<void()> onChange;
    std::function<void(AnnotationTool)> onToolShortcut;
    std::function<void(Command)> onCommand;

public slots:
    void undo();
    void redo();
    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Edits of the mark list: each records one undo snapshot first and reports the change.
    void changeMarks(const std::function<void(QList<Annotation>&)>& edit);
    void replaceMarks(QList<Annotation> marks);
    double markLineWidth() const;
    QSizeF measureText(const Annotation& mark) const;
    bool decoratesForeground();

    // Painting. The backdrop (surround, background, image) and the scene (backdrop and marks) are
    // cached, a new mark is drawn onto the scene alone, and a moving mark is drawn between
    // cached pictures of the marks below and above it, so a drag repaints only what moves.
    const QImage& backdrop(const CanvasGeometry& g);
    const QImage& scene(const CanvasGeometry& g);
    void paintMoving(QPainter& painter, const CanvasGeometry& g);
    QImage blankLayer() const;
    void drawMarks(QImage& target, const CanvasGeometry& g, QList<Annotation>::const_iterator from,
                   QList<Annotation>::const_iterator to);
    void paintImage(QPainter& painter, const CanvasGeometry& g);
    QPainterPath markClip(const CanvasGeometry& g);
    void paintSelection(QPainter& painter, const CanvasGeometry& g);
    void updateCursor(QPointF position);

    void pressWithTool(QPointF view, QPointF image, const CanvasGeometry& g);
    void addCounter(QPointF image);
    void finishDraft();
    // Ends a move or a drawing under way as one step; the button may still be down.
    void endDrag();
    void deleteSelection();
    void cancelTextEditing();
    QString fieldText() const;

    AnnotationRenderer renderer_;
    double imageScale_ = 1;
    QList<Annotation> annotations_;
    AnnotationTool tool_ = AnnotationTool::arrow;
    RGBAColor color_;
    StrokeSize size_ = StrokeSize::medium;
    std::optional<Annotation> draft_;
    std::optional<QUuid> selectedID_;
    AnnotationHistory history_;
    std::optional<QPointF> dragOrigin_;
    std::optional<Annotation> movingOriginal_;
    bool didRecordMove_ = false;
    QPointer<QLineEdit> textField_;
    std::optional<QPointF> textAnchor_;
    QString preedit_;
    CaptureBackground background_;
    QImage wallpaper_;
    std::optional<bool> decoratesForeground_;

    struct BackdropKey {
        QSize size;
        qreal pixelRatio = 0;
        CaptureBackground background;
        qint64 wallpaper = 0;
        friend bool operator==(const BackdropKey&, const BackdropKey&) = default;
    };
    BackdropKey backdropKey() const;
    QImage backdrop_;
    BackdropKey backdropKey_;
    QImage scene_;
    BackdropKey sceneKey_;
    QList<Annotation> sceneMarks_;
    QImage movingBelow_;
    QImage movingAbove_;
    std::optional<QUuid> movingLayersFor_;
};

} // namespace kivano
