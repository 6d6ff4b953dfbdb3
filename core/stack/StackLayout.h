#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

namespace kivano {

// Where the stack's cards and footer go on one screen. Rectangles are in points with the origin
// at the lower-left corner and y growing upwards, like every stored rectangle: the footer sits at
// the bottom of the column and the newest card on top.
struct StackLayout {
    static constexpr double margin = 16;
    static constexpr double spacing = 10;
    static constexpr double footerHeight = 28;
    // How far outside the column a card starts when it slides in, and ends when it slides out.
    static constexpr double slideDistance = 36;

    struct Card {
        int index = 0; // position in the list the layout was made from
        QRectF frame;
    };

    QList<Card> cards; // the shown cards, oldest first
    int hiddenCount = 0;
    bool hasFooter = false;
    QRectF footerFrame;
    QString footerText;

    // `pixelSizes` are the stack's records, oldest first; `visibleFrame` is the screen's usable area.
    static StackLayout make(const QRectF& visibleFrame, bool atLeftEdge, double cardWidth,
                            const QList<QSize>& pixelSizes);

    // A card's height for its pixel size: the aspect kept between 0.46 and 0.9 of the width.
    static double cardHeight(double cardWidth, const QSize& pixelSize);
    // "⠿ 5개 모두 끌기", or with a hidden count "⠿ 12개 · 5개 숨김".
    static QString footerLabel(int total, int hidden);
    // The frame moved outwards, towards the screen edge the stack hugs.
    static QRectF outward(const QRectF& frame, bool atLeftEdge);
};

} // namespace kivano
