/*
 * Lays out the column of capture cards and its footer at one side of the visible frame. make works
 * in two passes: it walks from the newest capture back to find how many fit, then places the
 * footer and the shown cards from the lowest y upwards. The pixel sizes come oldest first, and
 * both passes rely on that order.
 */
#include "core/stack/StackLayout.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace kivano {

double StackLayout::cardHeight(double cardWidth, const QSize& pixelSize)
{
    double aspect = pixelSize.height() < 1 ? 1.6 : double(pixelSize.width()) / double(pixelSize.height());
    // Keeps a zero width from dividing by zero; the height limit below then applies.
    aspect = std::max(aspect, 0.01);
    // For a card 200 wide the height stays between 92 and 180: 1600 x 1000 pixels give 125, while
    // a very tall capture stops at 180.
    const double height = std::min(std::max(cardWidth / aspect, 0.46 * cardWidth), 0.9 * cardWidth);
    return std::round(height);
}

// make passes the full count as the total, so hidden captures are included in it.
QString StackLayout::footerLabel(int total, int hidden)
{
    if (hidden <= 0)
        return QCoreApplication::translate("StackFooterView", "⠿ %1개 모두 끌기").arg(total);
    return QCoreApplication::translate("StackFooterView", "⠿ %1개 · %2개 숨김").arg(total).arg(hidden);
}

QRectF StackLayout::outward(const QRectF& frame, bool atLeftEdge)
{
    return frame.translated(atLeftEdge ? -slideDistance : slideDistance, 0);
}

StackLayout StackLayout::make(const QRectF& visibleFrame, bool atLeftEdge, double cardWidth,
                              const QList<QSize>& pixelSizes)
{
    StackLayout layout;
    const int count = int(pixelSizes.size());
    QList<double> heights;
    heights.reserve(count);
    for (const QSize& size : pixelSizes)
        heights.append(cardHeight(cardWidth, size));

    // From the newest down: the newest always shows; the first older card that does not fit
    // ends the walk, so the column never skips a capture.
    double budget = visibleFrame.height() - 2 * margin - (footerHeight + spacing);
    // Starting at count makes an empty list end with nothing hidden and no footer.
    int firstShown = count;
    for (int i = count - 1; i >= 0; --i) {
        // The newest card adds no spacing because the gap next to the footer is already taken from
        // the budget. If that card alone overdraws the budget, the next older one ends the walk.
        const double cost = i == count - 1 ? heights[i] : heights[i] + spacing;
        if (i != count - 1 && cost > budget)
            break;
        budget -= cost;
        firstShown = i;
    }
    // Indices below firstShown are the hidden ones: if the walk stops with firstShown at 2 of 5,
    // captures 0 and 1 are hidden.
    layout.hiddenCount = firstShown;

    const double x = atLeftEdge ? visibleFrame.left() + margin : visibleFrame.right() - margin - cardWidth;
    double y = visibleFrame.top() + margin; // the lowest y: QRectF's top is its minimum y
    layout.hasFooter = count > 0;
    if (layout.hasFooter) {
        layout.footerFrame = QRectF(x, y, cardWidth, footerHeight);
        layout.footerText = footerLabel(count, layout.hiddenCount);
        y += footerHeight + spacing;
    }
    for (int i = firstShown; i < count; ++i) {
        // The index stored is the position in pixelSizes, not the place in the column, so it stays
        // valid when older captures are hidden.
        layout.cards.append({i, QRectF(x, y, cardWidth, heights[i])});
        y += heights[i] + spacing;
    }
    return layout;
}

} // namespace kivano
