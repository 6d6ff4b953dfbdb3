/*
 * Computes the mosaic for a pixelated area and keeps finished tiles. An area is first cut to whole
 * pixels, then divided into blocks, and each block is averaged into one tile pixel. The cache is
 * separate: its caller builds the key, looks it up and stores the tile after a miss.
 */
#include "core/editor/Pixelation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivano {

std::optional<QRect> Pixelation::integralArea(const QRectF& area, QSize imageSize)
{
    // Rounding outwards keeps partly covered pixels inside: 10.4 to 20.2 becomes 10 to 21, a width
    // of 11.
    const double left = std::max(0.0, std::floor(area.left()));
    const double top = std::max(0.0, std::floor(area.top()));
    const double right = std::min(double(imageSize.width()), std::ceil(area.right()));
    const double bottom = std::min(double(imageSize.height()), std::ceil(area.bottom()));
    if (!(right - left >= 2) || !(bottom - top >= 2))
        return std::nullopt;
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

double Pixelation::blockSize(QSize area)
{
    // From 80 pixels up, the shorter side is split into eight blocks; below that, blocks stay at
    // 10 pixels. A 200 x 100 area has blocks of 12.5 and a 16 x 8 tile.
    return std::max(10.0, 0.125 * std::min(area.width(), area.height()));
}

QSize Pixelation::tileSize(QSize area)
{
    const double block = blockSize(area);
    return {std::max(1, int(area.width() / block)), std::max(1, int(area.height() / block))};
}

QString Pixelation::tileKey(const QRect& area)
{
    // The key describes the area and nothing of the pixels, so it tells tiles apart only within
    // one base image.
    return QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

namespace {

// Sums of one row's pixels over each column's block, added into `sums` (four channels a block).
void addRow(const uchar* row, const std::vector<int>& columnEdges, std::vector<quint64>& sums)
{
    for (size_t c = 0; c + 1 < columnEdges.size(); ++c) {
        quint64* sum = &sums[c * 4];
        for (int x = columnEdges[c]; x < columnEdges[c + 1]; ++x) {
            const uchar* px = row + x * 4;
            sum[0] += px[0];
            sum[1] += px[1];
            sum[2] += px[2];
            sum[3] += px[3];
        }
    }
}

std::vector<int> edges(int origin, int length, int count)
{
    // Neighbouring blocks share an edge, so they cover the length without gaps or overlaps; 25
    // pixels in 2 blocks give offsets 0, 12, 25. The product is taken in 64 bits to avoid
    // overflow.
    std::vector<int> result(size_t(count) + 1);
    for (int i = 0; i <= count; ++i)
        result[size_t(i)] = origin + int(qint64(length) * i / count);
    return result;
}

} // namespace

QImage Pixelation::averagedTile(const QImage& base, const QRect& area)
{
    const QSize tile = tileSize(area.size());
    QImage result(tile, QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull())
        return result;
    const std::vector<int> columns = edges(area.x(), area.width(), tile.width());
    const std::vector<int> rows = edges(area.y(), area.height(), tile.height());
    std::vector<quint64> sums(size_t(tile.width()) * 4);
    for (int r = 0; r < tile.height(); ++r) {
        // The sums are reused for each tile row and must start from zero.
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = rows[size_t(r)]; y < rows[size_t(r) + 1]; ++y)
            addRow(base.constScanLine(y), columns, sums);
        uchar* out = result.scanLine(r);
        const quint64 rowCount = quint64(rows[size_t(r) + 1] - rows[size_t(r)]);
        for (int c = 0; c < tile.width(); ++c) {
            // Not zero as long as the area has at least one pixel each way, because there are
            // never more blocks than pixels along a side.
            const quint64 count = rowCount * quint64(columns[size_t(c) + 1] - columns[size_t(c)]);
            for (int ch = 0; ch < 4; ++ch)
                out[c * 4 + ch] = uchar((sums[size_t(c) * 4 + size_t(ch)] + count / 2) / count);
        }
    }
    return result;
}

std::optional<QImage> PixelTileCache::find(const QString& key) const
{
    const auto it = tiles_.constFind(key);
    if (it == tiles_.constEnd())
        return std::nullopt;
    return *it;
}

void PixelTileCache::store(const QString& key, const QImage& tile)
{
    // The test runs before the insert, so the cache can reach 65 tiles; the next store then
    // empties it first.
    if (tiles_.size() > limit)
        tiles_.clear();
    tiles_.insert(key, tile);
}

} // namespace kivano
