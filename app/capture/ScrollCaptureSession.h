#pragma once

#include "app/capture/RegionCapturer.h"
#include "core/capture/ScrollCaptureLayout.h"
#include "core/capture/Stitcher.h"
#include "platform/screens/Screens.h"

#include "app/widgets/HUDPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class HotKeyCenter;
class SerialQueue;

// What a scrolling capture reaches outside itself; every member has a default.
struct ScrollCaptureEnvironment {
    // Frames of a rectangle of a screen (points from its lower-left corner), taken one at a time.
    struct Frames {
        std::function<void(RegionCapturer::Completion)> take; // empty when they cannot be taken
        QString error;
    };
    std::function<Frames(const Screen&, const QRectF&)> prepare;
    // Stores the tall image as a new capture.
    std::function<void(const QImage&, double scale, const std::optional<QString>& sourceApp)> save;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    // The stack steps aside while frames are taken.
    std::function<void(bool hidden)> setStackHidden;
    // Toasts stay out of the rectangle (Qt's global coordinates) while it is set.
    std::function<void(const std::optional<QRect>&)> keepToastsOut;
    // Makes the strips and the tall image; a null image when memory is short.
    std::function<QImage(QSize, QImage::Format)> allocate;
    // The window under the region repaints after the selection overlay went: the first frame waits.
    int firstFrameDelayMs = 80;

    static ScrollCaptureEnvironment completed(ScrollCaptureEnvironment environment);
};

// One scrolling capture: keeps taking frames of a region while the user scrolls the content
// under it, stitches them on the serial queue "kivano.scrollcapture", shows the progress in a
// panel beside the region, and on Done stores the tall image. Esc and Return are the program's
// while it runs. GUI thread, apart from the stitcher.
class ScrollCaptureSession : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kEscapeKeyID = 201;
    static constexpr quint32 kReturnKeyID = 202;

    ScrollCaptureSession(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp,
                         HotKeyCenter& hotKeys, const ScrollCaptureEnvironment& environment);
    ~ScrollCaptureSession() override;

    // Called once when the session ends in any way.
    std::function<void()> onEnd;

    // Shows the outline and the panel, takes the keys and starts taking frames.
    void begin();
    // Ends without a result.
    void cancel();
    // Ends and stores the stitched image.
    void finish();

    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }
    const ScrollCaptureLayout& layout() const { return layout_; }
    HUDPanel* hud() const { return hud_; }
    QLabel* infoLabel() const { return infoLabel_; }
    // The panel's text in full, before it is cut to the label's width.
    const QString& info() const { return infoText_; }
    RegionBorderWindow* border() const { return border_; }
    OverlayButton* doneButton() const { return doneButton_; }
    OverlayButton* cancelButton() const { return cancelButton_; }

private:
    // What the stitcher reported for one frame, with its counters read right after.
    struct Progress {
        Stitcher::Result result;
        int frameCount = 0;
        int height = 0;
    };

    void showHUD(const QRectF& panel);
    void takeFrame();
    void process(const QImage& frame);
    void updateInfo(const Progress& progress);
    void setInfo(const QString& text);
    void deliver(const QImage& image, int frameCount);
    void fail(const QString& reason);
    void stop();
    void tearDown();
    void end();

    Screen screen_;
    QRectF rect_;
    std::optional<QString> sourceApp_;
    HotKeyCenter& hotKeys_;
    ScrollCaptureEnvironment environment_;
    ScrollCaptureLayout layout_;
    QPointer<RegionBorderWindow> border_;
    QPointer<HUDPanel> hud_;
    QPointer<QLabel> infoLabel_;
    QPointer<OverlayButton> doneButton_;
    QPointer<OverlayButton> cancelButton_;
    QString infoText_;
    bool shown_ = false;
    bool running_ = false;
    bool finished_ = false;
    std::function<void(RegionCapturer::Completion)> takeFrame_;
    std::shared_ptr<Stitcher> stitcher_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace kivano
