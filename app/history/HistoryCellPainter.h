#pragma once

#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QStaticText>
#include <QString>

class QPainter;

namespace kivano {

class HistoryCell;

// Draws a history cell: the selection plate, the picture in its rounded box with the "스택" and
// duration badges, the scrim under the hover toolbar, and the caption and info line. A paint
// only copies pixmaps and laid-out text: the shapes are drawn once per look, the picture scaled
// once per size, the texts laid out when they or the width change.
class HistoryCellPainter {
public:
    // The caption's font, for the text line under the box.
    static const QFont& captionFont();

    void setPicture(const QImage& image);
    const QImage& picture() const { return image_; }
    // The duration badge of a video or GIF; empty for none.
    void setBadge(const QString& badge, qreal ratio);
    // The caption shortened to leave the info line its room in a cell `width` wide.
    void layOutTexts(const QString& caption, const QString& info, int width);
    void paint(HistoryCell& cell);

private:
    // What the box looks like around the picture; a paint draws it from pixmaps made once per look.
    struct Chrome {
        QSize size;
        qreal ratio = 0;
        bool selected = false;
        bool onStack = false;
        QRgb plate = 0;
        QRgb border = 0;
        friend bool operator==(const Chrome&, const Chrome&) = default;
    };

    static Chrome chromeOf(const HistoryCell& cell);
    static QPixmap chromeLayer(const Chrome& chrome, const QRect& box, bool over);
    const QPixmap& drawnPicture(const QRect& box, qreal ratio, QRect& target);
    static void paintScrim(QPainter& painter, const QRect& box, int toolbarHeight);

    QImage image_;
    // The picture at the size it is drawn, made once per picture and size, so that scrolling
    // only copies pixels.
    QPixmap drawn_;
    QStaticText captionText_;
    QStaticText infoText_;
    int infoWidth_ = 0;
    QPixmap badgePixmap_;
    Chrome chrome_;
    QPixmap under_; // the selection plate and the box's fill
    QPixmap over_;  // the box's border and the "스택" badge
};

} // namespace kivano
