#pragma once

#include <QRectF>

namespace kivano {

// The history grid's arithmetic: columns that fill the width, equal cells, fixed spacing. Every
// position follows from the width, the cell height and the item number, so the grid can place
// and find its cells without asking any view.
struct HistoryLayout {
    static constexpr double inset = 16;       // around the whole grid
    static constexpr double spacing = 16;     // between the cells of a row
    static constexpr double rowSpacing = 18;  // between rows
    static constexpr double minCellWidth = 196;

    double width = 0;      // the grid's content width, in points
    double cellHeight = 0; // every row's height
    int count = 0;         // items shown

    int columns() const;
    double cellWidth() const;
    int rows() const;
    double contentHeight() const;
    QRectF frame(int index) const;
    // The item whose cell holds the point, or -1 (spacing and insets hold none).
    int indexAt(QPointF point) const;

    // Rows that meet the vertical span [top, bottom): first and last, or first > last when none.
    struct Rows {
        int first = 0;
        int last = -1;
        bool isEmpty() const { return first > last; }
        friend bool operator==(const Rows&, const Rows&) = default;
    };
    Rows rowsIn(double top, double bottom) const;
    // The rows worth decoding for: the visible ones plus two more ahead in the direction of the
    // scroll (down when `downward`), clipped to the grid.
    Rows prefetchRows(Rows visible, bool downward) const;
};

} // namespace kivano
