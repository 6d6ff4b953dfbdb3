/*
 * Computes the history grid from its width, cell height and item count, without storing any
 * result. The column count comes first; cell width, row count, frames and hit testing all derive
 * from it, so they agree with each other. Row ranges found for a scroll span can then be widened
 * for prefetching.
 */
#include "core/history/HistoryLayout.h"

#include <algorithm>
#include <cmath>

namespace kivano {

namespace {

constexpr int kRowsAhead = 2;

} // namespace

int HistoryLayout::columns() const
{
    // Adding one spacing makes every column cost the same, as the last has no gap after it: width
    // 1000 gives (1000 - 32 + 16) / 212 = 4.6, so 4 columns. The clamp below keeps the result at
    // least 1, which the divisions elsewhere rely on.
    const double fitting = std::floor((width - 2 * inset + spacing) / (minCellWidth + spacing));
    return std::isfinite(fitting) ? int(std::clamp(fitting, 1.0, 10000.0)) : 1;
}

double HistoryLayout::cellWidth() const
{
    const int n = columns();
    // Shares out what is left after insets and gaps: width 1000 with 4 columns gives (1000 - 32 -
    // 48) / 4 = 230. In a grid too narrow for one column the minimum wins and the cell overhangs.
    return std::max(minCellWidth, (width - 2 * inset - spacing * (n - 1)) / n);
}

int HistoryLayout::rows() const
{
    const int n = columns();
    return count <= 0 ? 0 : (count + n - 1) / n;
}

double HistoryLayout::contentHeight() const
{
    const int r = rows();
    return r == 0 ? 0 : 2 * inset + r * cellHeight + (r - 1) * rowSpacing;
}

QRectF HistoryLayout::frame(int index) const
{
    const int n = columns();
    const int row = index / n;
    const int column = index % n;
    const double w = cellWidth();
    return QRectF(inset + column * (w + spacing), inset + row * (cellHeight + rowSpacing), w, cellHeight);
}

int HistoryLayout::indexAt(QPointF point) const
{
    const double pitchX = cellWidth() + spacing;
    const double pitchY = cellHeight + rowSpacing;
    const double x = point.x() - inset;
    const double y = point.y() - inset;
    // Tested before the casts below, which truncate toward zero and would put a point just outside
    // the grid into row or column 0.
    if (x < 0 || y < 0 || pitchY <= 0)
        return -1;
    const int column = int(x / pitchX);
    const int row = int(y / pitchY);
    if (column >= columns() || x - column * pitchX >= cellWidth() || y - row * pitchY >= cellHeight)
        return -1;
    const int index = row * columns() + column;
    return index < count ? index : -1;
}

HistoryLayout::Rows HistoryLayout::rowsIn(double top, double bottom) const
{
    const int r = rows();
    const double pitch = cellHeight + rowSpacing;
    if (r == 0 || pitch <= 0 || bottom <= top)
        return {};
    // A row meets the span when its top lies above the bottom and its bottom below the top.
    const int first = std::max(0, int(std::floor((top - inset - cellHeight) / pitch)) + 1);
    // Touching edges do not count. With cell height 182 the pitch is 200, and a span from 198 to
    // 216 starts where row 0 ends and stops where row 1 begins: first is 1, last is 0, hence
    // empty.
    const int last = std::min(r - 1, int(std::ceil((bottom - inset) / pitch)) - 1);
    return {first, last};
}

HistoryLayout::Rows HistoryLayout::prefetchRows(Rows visible, bool downward) const
{
    if (visible.isEmpty())
        return visible;
    if (downward)
        return {visible.first, std::min(rows() - 1, visible.last + kRowsAhead)};
    return {std::max(0, visible.first - kRowsAhead), visible.last};
}

} // namespace kivano
