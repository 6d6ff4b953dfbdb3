#pragma once

#include "core/store/CaptureItem.h"
#include "platform/files/SafeFile.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kivano::bench {

// A busy 4000 × 3000 picture, so that neither format compresses it to nothing.
inline QImage busyPicture(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor::fromHsv(seed * 70 % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv(seed * 70 % 360 + 0, 120, 60));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < 3000; y += 40) {
        for (int x = (y / 40 % 2) * 20; x < 4000; x += 40)
            painter.fillRect(x, y, 20, 20, QColor::fromRgb((x * 7 + y * 3 + seed) & 0xffffff));
    }
    return image;
}

// Writes a store of `count` closed captures into `root` (its index and its Captures folder): every
// file a hard link to one of four 12-megapixel pictures, PNG and JPEG by turns, kept in `folder`.
inline void writeHistoryLibrary(const QString& folder, const QString& root, int count)
{
    QDir().mkpath(root + "/Captures");
    QStringList sources;
    for (int i = 0; i < 4; ++i) {
        const QString path = folder + QStringLiteral("/source%1.%2").arg(i).arg(i % 2 ? "jpg" : "png");
        busyPicture(i).save(path, i % 2 ? "JPEG" : "PNG", i % 2 ? 90 : -1);
        sources << path;
    }
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = QStringLiteral("capture %1.%2").arg(i).arg(i % 2 ? "jpg" : "png");
        item.createdAt = Date{800000000.0 + i};
        item.pixelWidth = 4000;
        item.pixelHeight = 3000;
        item.isOnStack = false;
        item.closedAt = item.createdAt;
        ::link(sources[i % 4].toLocal8Bit().constData(), (root + "/Captures/" + item.fileName).toLocal8Bit().constData());
        records.push_back(item.toJson());
    }
    SafeFile::atomicWrite(root + "/index.json", QByteArray::fromStdString(records.dump()));
}

} // namespace kivano::bench
