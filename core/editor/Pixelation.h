#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

namespace kivano {

// The mosaic of a pixelate mark: the area in whole pixels, its blocks and the tile of averaged
// blocks that is drawn scaled up without smoothing.
struct Pixelation {
    // The smallest whole-pixel rectangle holding `area`, cut to the image; none when narrower or
    // lower than 2 pixels. Cut in doubles first, so huge or infinite values never reach an int.
    static std::optional<QRect> integralArea(const QRectF& area, QSize imageSize);
    static double blockSize(QSize area);
    // Columns and rows of blocks, at least one each.
    static QSize tileSize(QSize area);
    // "x,y,width,height" of the integral area.
    static QString tileKey(const QRect& area);
    // Each block's premultiplied bytes averaged into one pixel of the tile. `base` must be
    // Format_RGBA8888_Premultiplied and contain `area`.
    static QImage averagedTile(const QImage& base, const QRect& area);
};

// Tiles by key; emptied whole once it holds more than 64, before the next one is stored.
class PixelTileCache {
public:
    static constexpr int limit = 64;

    std::optional<QImage> find(const QString& key) const;
    void store(const QString& key, const QImage& tile);
    int count() const { return int(tiles_.size()); }

private:
    QHash<QString, QImage> tiles_;
};

} // namespace kivano
