#pragma once

#include "core/capture/CoverRequests.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

namespace kivano {

class WallpaperProvider;

class AspectImageView;

// One display's cover: the wallpaper, filling the screen, over the desktop icons; dark grey
// where there is no wallpaper.
class DesktopCoverWindow : public QWidget {
    Q_OBJECT
public:
    explicit DesktopCoverWindow(const QImage& wallpaper);
    bool isAboveWidgets() const { return aboveWidgets_; }
    void setAboveWidgets(bool above);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AspectImageView* wallpaper_;
    bool aboveWidgets_ = true;
};

// Counted cover windows that hide the desktop icons (and, unless asked otherwise, the desktop
// widgets) behind each display's wallpaper: for captures and recordings, and by the user's own
// switch. Follows changes of the screens. GUI thread.
class DesktopCover : public QObject {
    Q_OBJECT
public:
    explicit DesktopCover(WallpaperProvider& wallpapers);
    static DesktopCover& shared();

    // No display means every display. `done` runs once the new covers are on screen (80 ms after
    // a new window, so it has been drawn before a still is taken).
    void beginTemporary(std::optional<quint32> display, bool keepingWidgets, std::function<void()> done);
    void endTemporary(std::optional<quint32> display, bool keepingWidgets);

    bool isManuallyHidden() const { return requests_.isManuallyHidden(); }
    void toggleManual(std::function<void()> done = {});

    // The native ids of the cover windows: stills keep them.
    QSet<quint32> windowIDs() const;
    const CoverRequests& requests() const { return requests_; }
    DesktopCoverWindow* window(quint32 display) const { return windows_.value(display); }

private:
    QSet<quint32> covered() const;
    void refresh(std::function<void()> done);
    void coverNext(QList<quint32> missing, std::function<void()> done);
    void dropUncovered();
    void applyLevels();
    void removeAll();

    WallpaperProvider& wallpapers_;
    CoverRequests requests_;
    QHash<quint32, QPointer<DesktopCoverWindow>> windows_;
};

} // namespace kivano
