#pragma once

#include <QPointF>
#include <QString>
#include <optional>

namespace kivano {

struct Annotation;

// The measured parts of the drawn marks, in image pixels, shared by the renderer and its tests.
struct MarkShapes {
    // The soft shadow under arrows, shapes, pen strokes and counter discs.
    static constexpr double shadowAlpha = 0.35;
    static constexpr double highlighterAlpha = 0.35;
    static constexpr double highlightCornerRadius = 2;
    static double shadowRadius(double lineWidth);

    struct Arrow {
        QPointF shaftStart;
        QPointF shaftEnd; // inside the head, so the round cap never shows past it
        QPointF tip;
        QPointF baseLeft;
        QPointF baseRight;
        double headLength = 0;
        double outlineWidth = 0;
    };
    // None for an arrow of length 1 or less.
    static std::optional<Arrow> arrow(const Annotation& mark);

    struct Counter {
        QPointF centre;
        double radius = 0;
        double ringWidth = 0;
        double fontSize = 0;
        QString digits;
        bool darkDigits = false; // black digits on a light disc
    };
    static Counter counter(const Annotation& mark);

    // Text marks without a size are drawn at 48 pixels.
    static double fontSize(const Annotation& mark);
};

} // namespace kivano
