#pragma once

#include "core/foundation/RGBAColor.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

// One mark drawn on a capture. Positions and lengths are pixels of the unedited image, origin at
// its top-left, y growing downwards, so a mark keeps its look at any zoom.
struct Annotation {
    enum class Kind { arrow, rectangle, ellipse, text, highlight, pixelate, counter, pen };
    // Stroke points are never changed in place: copies of a mark (undo snapshots) share them.
    using Points = std::shared_ptr<const QList<QPointF>>;

    static constexpr double highlightWidthFactor = 4;
    // Numbers read from a document are kept within this: far beyond any image, and far enough
    // below the largest double that moving, rounding or scaling one stays finite.
    static constexpr double kNumberLimit = 1e307;

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::arrow;
    QPointF start;
    QPointF end;
    RGBAColor color;
    double lineWidth = 0;
    std::optional<QString> text;
    std::optional<double> fontSize;
    std::optional<qint64> number;
    Points points; // null when the mark has no stroke points

    static Points makePoints(QList<QPointF> points);
    // The stroke points, or an empty list when there are none.
    const QList<QPointF>& pointList() const;

    // The normalised rectangle spanned by start and end.
    QRectF rect() const;
    double counterRadius() const;
    // Pen strokes, and highlights that carry points (even none).
    bool isStroke() const;
    double paintedWidth() const;
    // The points' bounds grown by half the painted width; none when there are no points.
    std::optional<QRectF> strokeBounds() const;

    // Moves start and end exactly; stroke points stay on the tenth-of-a-pixel grid.
    void move(QSizeF by);

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFrom(const std::string& text);

    // Whether every number of the mark is finite: JSON has no place for any other.
    bool isFinite() const;
    nlohmann::json toJson() const;
    // Refuses the whole record on a missing key, a wrong type or an unknown kind; never throws.
    static std::optional<Annotation> fromJson(const nlohmann::json& json);
    static nlohmann::json listToJson(const QList<Annotation>& annotations);
    static std::optional<QList<Annotation>> listFromJson(const nlohmann::json& json);

    friend bool operator==(const Annotation& a, const Annotation& b);
};

} // namespace kivano
