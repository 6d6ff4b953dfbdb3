#pragma once

#include "app/capture/RegionCapturer.h"
#include "platform/screens/Screens.h"

#include "app/widgets/HUDPanel.h"
#include "app/widgets/RegionBorderWindow.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTimer>
#include <QString>
#include <functional>
#include <optional>

namespace kivano {

class DesktopCover;
class HotKeyCenter;
class Settings;

// Captures a chosen region after a countdown, so the user can open a menu or hover over
// something first: an outline around the region, a panel with the seconds left over its centre,
// Esc to cancel; at zero the region is taken without the program's windows and stored like any
// capture. GUI thread.
class SelfTimer : public QObject {
    Q_OBJECT
public:
    struct Target {
        Screen screen;
        QRectF rect; // points from the screen's lower-left corner
        std::optional<QString> sourceApp;
    };

    struct Environment {
        // One still of the region with our windows but `keeping` off the screen.
        std::function<void(const Screen&, const QRectF&, bool showsCursor, const QSet<quint32>& keeping,
                           RegionCapturer::Completion)>
            takeStill;
        // Stores the image as a new capture.
        std::function<void(const QImage&, double scale, const std::optional<QString>& sourceApp)> save;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        // Whether the desktop shows icons that a cover must hide.
        std::function<bool()> desktopShowsIcons;
    };

    struct Services {
        Settings& settings;
        DesktopCover& cover;
        HotKeyCenter& hotKeys;
    };

    static constexpr quint32 kEscapeKeyID = 200;

    explicit SelfTimer(Services services, Environment environment = {});
    ~SelfTimer() override;
    static SelfTimer& shared();

    // Starts a countdown for the region; one already running ends silently.
    void start(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp);
    // Stops the countdown and removes what it shows, silently.
    void cancel();

    // Set from the start until the capture is stored or has failed: new captures wait.
    const std::optional<Target>& target() const { return target_; }
    int remaining() const { return remaining_; }
    HUDPanel* hud() const { return hud_; }
    QLabel* countLabel() const { return countLabel_; }
    RegionBorderWindow* border() const { return border_; }

private:
    void showPanel(const QRectF& region);
    void tick();
    void tearDown();
    void fire();
    void finish(bool coverBegun);

    Services services_;
    Environment environment_;
    std::optional<Target> target_;
    QPointer<HUDPanel> hud_;
    QPointer<QLabel> countLabel_;
    QPointer<RegionBorderWindow> border_;
    QTimer timer_; // the one-second tick
    int remaining_ = 0;
};

} // namespace kivano
