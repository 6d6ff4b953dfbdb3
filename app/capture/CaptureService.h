#pragma once

#include "app/capture/ScreenSnapshotter.h"
#include "app/capture/SelectionOverlay.h"
#include "app/capture/ToolShotIntake.h"
#include "core/store/CaptureItem.h"
#include "core/capture/CaptureMode.h"
#include "platform/vision/TextRecognizer.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <optional>

namespace kivano {

class ActiveScreen;
class CaptureStore;
class DesktopCover;
class MediaCalls;
class RecordingController;
class ScrollCapture;
class SelfTimer;
class Settings;

// Turns one capture request into a stored capture (or the start of a flow that ends in one):
// the busy rules, the permission, the active screen, the source application, and the roads of
// the selection overlay, the full screen and the previous area; and stores captured images.
// GUI thread.
class CaptureService : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<void(const QList<ScreenSnapshotter::Display>&, const QSet<quint32>& keeping,
                           ScreenSnapshotter::Completion, ScreenSnapshotter::Frozen)>
            takeStills;
        std::function<bool()> ensurePermission;
        std::function<std::optional<QString>()> frontmostAppName;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        std::function<void()> playShutter;
        std::function<QDateTime()> now;
        // Whether the desktop shows icons that a cover must hide.
        std::function<bool()> desktopShowsIcons;
        // Writes the PNG over the reserved file; runs off the GUI thread.
        std::function<bool(const QImage&, const QString& path, double scale)> writePng;
        // Puts a new capture on the clipboard, leaving its card on the stack.
        std::function<void(const QUuid&)> copyToClipboard;
        // Text recognition, off the GUI thread; the result comes back on it.
        std::function<void(const QImage&, TextRecognizer::Completion)> recognizeImage;
        std::function<void(const QString& path, TextRecognizer::Completion)> recognizeFile;
        // Recognised text onto the clipboard, with its toast.
        std::function<void(const QString&)> showRecognized;
        // The screen-capture tool's executable.
        QString screencaptureTool;
        // The 1-based place of the display under the pointer; none below two displays.
        std::function<std::optional<int>()> displayNumberUnderMouse;
        // Hides the stack while the tool runs, and shows it again.
        std::function<void(bool)> setCaptureInProgress;
        // The wallpaper of the screen under the pointer (null when there is none).
        std::function<void(std::function<void(const QImage&)>)> wallpaperUnderPointer;
        // Runs off the GUI thread as a window shot is set on its background; tests hold it there.
        std::function<void()> composingWindowShot;
        // Whether a window shot set on its background waits for the quit drain to be taken in;
        // tests park one there.
        std::function<bool()> holdsComposedWindowShot;
    };

    struct Services {
        CaptureStore& store;
        Settings& settings;
        SelectionOverlay& overlay;
        DesktopCover& cover;
        RecordingController& recording;
        ActiveScreen& activeScreen;
        SelfTimer& selfTimer;
        ScrollCapture& scrollCapture;
        MediaCalls& media;
    };

    explicit CaptureService(Services services, Environment environment = {});
    // The application's service, made on first use as the process's entry wired it.
    static CaptureService& shared();

    // The one entry point of every screenshot flow.
    void capture(CaptureMode mode);
    // A flow holds the screens and has not yet handed on its result: new requests are ignored.
    bool isCapturing() const { return isCapturing_; }
    // A capture, the selection overlay, the self timer or a scrolling capture is under way.
    bool isBusy() const;

    // The 1-based place of the display under the pointer among the displays; none below two.
    static std::optional<int> displayNumberUnderMouse();

    // Stores an image (device pixels, `scale` pixels per point) as a new capture on the stack:
    // shutter, a name reserved at once, the PNG written off the GUI thread, then the store.
    void save(const QImage& image, double scale, const std::optional<QString>& sourceApp);
    // The same through the shared service: for the flows that end in an image later on.
    static void saveShared(const QImage& image, double scale, const std::optional<QString>& sourceApp);

    // For the quit paths: waits up to `budget` in all for the screen-capture tool still running,
    // the window shot being set on its background and the PNG writes in flight, adds their files
    // to the store and retries a failed index save, so a capture taken just before a quit is not
    // left out of the index. True when nothing is left pending.
    bool drainPendingSaves(std::chrono::milliseconds budget = std::chrono::seconds(5));

private:
    void beginSelection(CaptureMode mode, const std::optional<QString>& sourceApp);
    void handle(const SelectionOutcome& outcome, CaptureMode mode, const std::optional<QString>& sourceApp);
    void captureFullscreen(const std::optional<QString>& sourceApp);
    void capturePreviousArea(const std::optional<QString>& sourceApp);
    struct ToolRun;
    static void completeToolEnvironment(Environment& environment, MediaCalls& media);
    ToolShotIntake::Environment intakeEnvironment();
    void runScreencapture(CaptureMode mode, const std::optional<QString>& sourceApp);
    void launchScreencapture(const ToolRun& run);
    void endScreencapture(const ToolRun& run);
    void finishScreencapture(const ToolRun& run);
    bool waitForTool(QDeadlineTimer deadline);
    void showRecognition(const TextRecognizer::Result& result);
    void snapshot(const QList<ScreenSnapshotter::Display>& displays, ScreenSnapshotter::Completion done,
                  ScreenSnapshotter::Frozen frozen = {});
    // The file name of a capture taken at that time, claimed by creating the file empty.
    std::optional<QString> reserveName(const QDateTime& takenAt);
    void finishSaves();
    void didCapture(const CaptureItem& item);
    void cannotStart(CaptureMode mode);
    QString hint(CaptureMode mode) const;

    Services services_;
    Environment environment_;
    bool isCapturing_ = false;
    QPointer<QProcess> tool_; // while the screen-capture tool runs
    bool toolPicked_ = false; // the tool said the user has picked what it captures
    ToolShotIntake intake_;

    struct FinishedSave {
        bool written = false;
        QString path;
        std::optional<QString> sourceApp;
    };
    QMutex finishedMutex_;
    QList<FinishedSave> finished_;
    // Last, so it is destroyed first: its destructor waits for the writes that use the above.
    QThreadPool saves_;
};

} // namespace kivano
