/*
 * Paints an image with its marks and changes the list of marks through undoable edits. Painting is
 * layered: backdrop() caches the surround, background and image, scene() adds the finished marks
 * on top, and each paint then draws the draft and the selection over that. While a mark is moved,
 * paintMoving() keeps the marks below and above it in two layers and redraws only the moving one.
 * Edits go through changeMarks(), which records the old list first; undo and redo put lists back
 * through replaceMarks(), which records nothing.
 */
#include "app/editor/AnnotationCanvas.h"

#include "app/editor/MarkPainting.h"
#include "core/capture/BackgroundRenderer.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kivano {

namespace {

const QColor kSurround = QColor::fromRgbF(0.14f, 0.14f, 0.14f);

// From here on the painter's units are image pixels, origin at the image's top-left corner.
void intoImagePixels(QPainter& painter, const CanvasGeometry& g)
{
    // The offset is in view units, so it comes before the scale. With the image at (100, 50) and a
    // scale of 0.5, pixel (10, 20) lands at (105, 60).
    painter.translate(g.imageRect.topLeft());
    painter.scale(g.scale, g.scale);
}

} // namespace

AnnotationCanvas::AnnotationCanvas(const QImage& base, double imageScale, QList<Annotation> annotations, QWidget* parent)
    : QWidget(parent)
    , renderer_(base)
    , imageScale_(imageScale > 0 ? imageScale : 1)
    , annotations_(std::move(annotations))
    , color_(RGBAColor::palette().first())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt does not clear the widget first, so every paint has to cover all of it; the backdrop's
    // surround fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

AnnotationCanvas::~AnnotationCanvas() = default;

void AnnotationCanvas::setTool(AnnotationTool tool)
{
    tool_ = tool;
    if (tool != AnnotationTool::select && selectedID_) {
        selectedID_.reset();
        update();
    }
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void AnnotationCanvas::setBackground(const CaptureBackground& background)
{
    background_ = background;
    update();
}

void AnnotationCanvas::setWallpaper(const QImage& wallpaper)
{
    wallpaper_ = wallpaper;
    update();
}

CanvasGeometry AnnotationCanvas::geometry() const
{
    return CanvasGeometry::make(QRectF(rect()), renderer_.base().size(), imageScale_, background_);
}

double AnnotationCanvas::markLineWidth() const
{
    // Marks are measured in image pixels: a line width of 4 on an image of scale 2 becomes 8.
    return StrokeSizes::lineWidth(size_) * imageScale_;
}

QSizeF AnnotationCanvas::measureText(const Annotation& mark) const
{
    return AnnotationRenderer::textSize(mark);
}

bool AnnotationCanvas::decoratesForeground()
{
    // The corners are examined on the first call and the answer is kept. An image with transparent
    // corners brings its own shape, so it gets no rounding and no added shadow.
    if (!decoratesForeground_)
        decoratesForeground_ = !BackgroundRenderer::hasTransparentCorners(renderer_.base());
    return *decoratesForeground_;
}

void AnnotationCanvas::changeMarks(const std::function<void(QList<Annotation>&)>& edit)
{
    // Recorded before the edit, so one call is one undo step however many marks it changes.
    history_.record(annotations_);
    edit(annotations_);
    update();
    if (onChange)
        onChange();
}

void AnnotationCanvas::replaceMarks(QList<Annotation> marks)
{
    // Not recorded, because the list comes from the history itself. The selection is dropped since
    // its mark may not be in the new list.
    annotations_ = std::move(marks);
    selectedID_.reset();
    update();
    if (onChange)
        onChange();
}

void AnnotationCanvas::applyStyleToSelection()
{
    if (!selectedID_)
        return;
    const auto it = std::find_if(annotations_.begin(), annotations_.end(), [&](const Annotation& a) { return a.id == *selectedID_; });
    if (it == annotations_.end())
        return;
    // An index instead of the iterator: the list may detach from a shared copy when it is changed,
    // which would leave the iterator stale.
    const qsizetype index = it - annotations_.begin();
    changeMarks([&](QList<Annotation>& marks) { CanvasEditing::restyle(marks[index], color_, size_, imageScale_); });
}

void AnnotationCanvas::undo()
{
    commitTextEditing();
    // A drag under way becomes a step of its own, so the undo takes back that step alone.
    endDrag();
    if (auto previous = history_.undo(annotations_))
        replaceMarks(std::move(*previous));
}

void AnnotationCanvas::redo()
{
    if (auto next = history_.redo(annotations_))
        replaceMarks(std::move(*next));
}

void AnnotationCanvas::copy()
{
    if (onCommand)
        onCommand(Command::copy);
}

void AnnotationCanvas::deleteSelection()
{
    if (!selectedID_)
        return;
    // The id is copied because the selection is cleared before the edit, so that onChange does not
    // see a selected mark that is gone.
    const QUuid id = *selectedID_;
    selectedID_.reset();
    changeMarks([&](QList<Annotation>& marks) { marks.removeIf([&](const Annotation& a) { return a.id == id; }); });
}

// Painting

void AnnotationCanvas::paintEvent(QPaintEvent*)
{
    const CanvasGeometry g = geometry();
    QPainter painter(this);
    // The layered path is used only once the move has been recorded; until then the ordinary scene
    // still shows the mark.
    if (movingOriginal_ && didRecordMove_ && g.scale > 0)
        paintMoving(painter, g);
    else
        painter.drawImage(QPointF(0, 0), scene(g));
    if (g.outerRect.isEmpty() || !(g.scale > 0))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Stays in force for the draft and the selection alike, so both are cut off at the image's
    // edge, rounded corners included.
    painter.setClipPath(markClip(g));
    if (draft_) {
        painter.save();
        intoImagePixels(painter, g);
        renderer_.draw(painter, *draft_);
        painter.restore();
    }
    // Outside the save and restore, so it draws in view units and not in image pixels.
    paintSelection(painter, g);
}

AnnotationCanvas::BackdropKey AnnotationCanvas::backdropKey() const
{
    // Holds what can change the backdrop. Anything new that affects its look has to be added here,
    // or a stale picture is shown. The wallpaper is compared by its cache key, which avoids
    // comparing pixels.
    return {size(), devicePixelRatioF(), background_, wallpaper_.cacheKey()};
}

QImage AnnotationCanvas::blankLayer() const
{
    // A 400 by 300 widget at a pixel ratio of 2 gets an 800 by 600 layer; setting the ratio on it
    // lets the drawing code keep using widget coordinates.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    return layer;
}

const QImage& AnnotationCanvas::backdrop(const CanvasGeometry& g)
{
    if (backdropKey() == backdropKey_ && !backdrop_.isNull())
        return backdrop_;
    // Opaque, so drawing the cached picture is a plain copy.
    backdrop_ = QImage(size() * devicePixelRatioF(), QImage::Format_RGB32);
    backdrop_.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&backdrop_);
    painter.fillRect(rect(), kSurround);
    if (!g.outerRect.isEmpty() && g.scale > 0) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paintImage(painter, g);
    }
    backdropKey_ = backdropKey();
    return backdrop_;
}

void AnnotationCanvas::drawMarks(QImage& target, const CanvasGeometry& g, QList<Annotation>::const_iterator from,
                                 QList<Annotation>::const_iterator to)
{
    if (from == to || g.outerRect.isEmpty() || !(g.scale > 0))
        return;
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The clip is in view units, so it is set before the painter changes to image pixels.
    painter.setClipPath(markClip(g));
    intoImagePixels(painter, g);
    for (auto it = from; it != to; ++it)
        renderer_.draw(painter, *it);
}

const QImage& AnnotationCanvas::scene(const CanvasGeometry& g)
{
    // If the marks already drawn are an unchanged start of the current list, only the rest is
    // added: with three drawn and a fourth appended, just the fourth is painted. A changed,
    // removed or reordered mark makes the comparison fail and the scene is built anew. The size
    // check has to come before the comparison, which would otherwise read past the end of a
    // shorter list.
    const qsizetype drawn = sceneMarks_.size();
    const bool extends = backdropKey() == sceneKey_ && !scene_.isNull() && drawn <= annotations_.size()
                         && std::equal(sceneMarks_.cbegin(), sceneMarks_.cend(), annotations_.cbegin());
    if (!extends) {
        // The image data is shared until the first mark is painted, when scene_ detaches, so the
        // cached backdrop stays free of marks.
        scene_ = backdrop(g);
        drawMarks(scene_, g, annotations_.cbegin(), annotations_.cend());
    } else {
        drawMarks(scene_, g, annotations_.cbegin() + drawn, annotations_.cend());
    }
    sceneKey_ = backdropKey();
    sceneMarks_ = annotations_;
    return scene_;
}

void AnnotationCanvas::paintMoving(QPainter& painter, const CanvasGeometry& g)
{
    const auto moving = std::find_if(annotations_.cbegin(), annotations_.cend(),
                                     [&](const Annotation& a) { return a.id == movingOriginal_->id; });
    if (moving == annotations_.cend()) {
        painter.drawImage(QPointF(0, 0), scene(g));
        return;
    }
    // The two layers are built when another mark starts moving or the backdrop's size changes.
    // Splitting the list at the moving mark keeps the stacking order: marks before it stay under
    // it, marks after it over it.
    if (movingLayersFor_ != movingOriginal_->id || movingBelow_.size() != backdrop(g).size()) {
        movingBelow_ = backdrop(g);
        drawMarks(movingBelow_, g, annotations_.cbegin(), moving);
        movingAbove_ = blankLayer();
        drawMarks(movingAbove_, g, moving + 1, annotations_.cend());
        movingLayersFor_ = movingOriginal_->id;
    }
    painter.drawImage(QPointF(0, 0), movingBelow_);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(markClip(g));
    intoImagePixels(painter, g);
    renderer_.draw(painter, *moving);
    painter.restore();
    painter.drawImage(QPointF(0, 0), movingAbove_);
}

void AnnotationCanvas::paintImage(QPainter& painter, const CanvasGeometry& g)
{
    const QImage& base = renderer_.base();
    if (background_.kind == CaptureBackground::Kind::none) {
        MarkPainting::withShadow(painter, g.imageRect, 16, [&](QPainter& p) { p.drawImage(g.imageRect, base); }, 0.5);
        return;
    }
    BackgroundRenderer::drawBackground(painter, g.outerRect, background_, wallpaper_);
    if (!decoratesForeground()) {
        painter.drawImage(g.imageRect, base);
        return;
    }
    const QPainterPath rounded = markClip(g);
    // Converts points to view units: an image scale of 2 shown at 0.5 gives 1.
    const double f = imageScale_ * g.scale;
    // The shadow is cast by the filled shape before the clip is set, as the clip would cut the
    // shadow away; the image then covers the black fill.
    MarkPainting::withShadow(painter, g.imageRect, 22 * f, [&](QPainter& p) { p.fillPath(rounded, Qt::black); });
    painter.save();
    painter.setClipPath(rounded);
    painter.drawImage(g.imageRect, base);
    painter.restore();
}

QPainterPath AnnotationCanvas::markClip(const CanvasGeometry& g)
{
    QPainterPath path;
    if (background_.kind != CaptureBackground::Kind::none && decoratesForeground()) {
        const double f = imageScale_ * g.scale;
        // Capped at a sixth of the shorter side, so small images are not rounded away: at f = 1 a
        // 60 by 300 view gets min(10, 12) = 10.
        const double radius = std::min(std::min(g.imageRect.width(), g.imageRect.height()) / 6, 12 * f);
        path.addRoundedRect(g.imageRect, radius, radius);
    } else {
        path.addRect(g.imageRect);
    }
    return path;
}

void AnnotationCanvas::paintSelection(QPainter& painter, const CanvasGeometry& g)
{
    if (!selectedID_)
        return;
    const auto it = std::find_if(annotations_.cbegin(), annotations_.cend(), [&](const Annotation& a) { return a.id == *selectedID_; });
    if (it == annotations_.cend())
        return;
    const QRectF bounds = CanvasEditing::selectionBounds(*it, [this](const Annotation& a) { return measureText(a); });
    // The bounds are mapped to the view before the margin is added, so the gap stays 6 units at
    // any zoom.
    const QRectF view = QRectF(g.toView(bounds.topLeft()), g.toView(bounds.bottomRight())).adjusted(-6, -6, 6, 6);
    QPen pen(palette().color(QPalette::Highlight), 1.5);
    // Qt counts dashes in pen widths, so dividing by 1.5 gives dashes of 5 units and gaps of 4.
    pen.setDashPattern({5 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(view, 4, 4);
}

void AnnotationCanvas::updateCursor(QPointF position)
{
    // The padding of a background lies outside imageRect, so the tool's cursor does not show
    // there.
    if (!geometry().imageRect.contains(position)) {
        unsetCursor();
        return;
    }
    const Qt::CursorShape shape = tool_ == AnnotationTool::select ? Qt::ArrowCursor
                                  : tool_ == AnnotationTool::text ? Qt::IBeamCursor
                                                                  : Qt::CrossCursor;
    setCursor(shape);
}

} // namespace kivano
