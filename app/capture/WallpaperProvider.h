#pragma once

#include "platform/screens/Screens.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <functional>
#include <optional>

namespace kivano {

// The wallpaper of a display, for the desktop cover and the editor's wallpaper background: the
// root window's picture where it is published, else the picture file the desktop names. Kept
// 60 seconds per display. GUI thread; the reading itself happens off it.
class WallpaperProvider : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage&)>;

    struct Environment {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<QImage(const QRect& native)> rootPicture;
        std::function<std::optional<QString>()> configuredPictureFile;
        std::function<QImage(const QString& path)> loadImage;
    };

    WallpaperProvider();
    explicit WallpaperProvider(Environment environment);
    static WallpaperProvider& shared();

    // `done` gets the image, or a null image when there is none; it runs at once for a cached
    // image, later otherwise.
    void image(const Screen& screen, Completion done);

private:
    struct Cached {
        QImage image;
        QDateTime date;
    };

    Environment environment_;
    QHash<quint32, Cached> cache_;
};

} // namespace kivano
