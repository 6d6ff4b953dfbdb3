#pragma once

#include "core/editor/Annotation.h"
#include "core/editor/Pixelation.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <optional>

class QPainter;
class QPainterPath;

namespace kivano {

// Draws marks over one capture, in image pixels: live on the canvas and once when an edit is
// committed, with the same code so what is seen is what is saved. Pixelate tiles are cached.
class AnnotationRenderer {
public:
    explicit AnnotationRenderer(const QImage& base);

    // The unedited capture as Format_RGBA8888_Premultiplied, in its own colour space.
    const QImage& base() const { return base_; }

    // A new image of the base's size: the base with every mark drawn over it.
    std::optional<QImage> render(const QList<Annotation>& marks);
    // Draws into a painter whose units are image pixels (the canvas scales before calling).
    void draw(QPainter& painter, const QList<Annotation>& marks);
    void draw(QPainter& painter, const Annotation& mark);

    // The size a text mark takes, for hit tests and selection frames.
    static QSizeF textSize(const Annotation& mark);

private:
    void drawPixelate(QPainter& painter, const Annotation& mark);

    QImage base_;
    PixelTileCache pixelCache_;
};

} // namespace kivano
