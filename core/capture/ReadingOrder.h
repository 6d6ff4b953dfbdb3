#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace kivano {

// Puts recognised text lines in reading order: top to bottom, and left to right on one line.
// Boxes are in image coordinates with the origin at the top-left (higher = smaller y).
struct ReadingOrder {
    struct Line {
        QRectF box;
        QString text;
    };

    // Whether `a` is read before `b`: its centre is higher by more than half the smaller height,
    // or the two share a line and `a` starts further left.
    static bool before(const QRectF& a, const QRectF& b);

    // The lines in reading order. `before` is not transitive for slanted or overlapping lines, so
    // this is a stable merge sort of our own (insertion for short runs), which stays defined and
    // deterministic with such a test.
    static QList<Line> sorted(QList<Line> lines);

    // The texts of the sorted lines joined by line feeds, none at the end.
    static QString joined(const QList<Line>& lines);
};

} // namespace kivano
