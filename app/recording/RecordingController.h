#pragma once

#include "app/recording/RecordingFiles.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "core/shell/Hotkey.h"
#include "core/settings/SettingsValues.h"
#include "platform/media/ScreenRecorder.h"
#include "platform/screens/Screens.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class ClickHighlighter;
class HotKeyCenter;
class MediaCalls;
class Settings;

// The one screen recording: a region of one screen taken through preparation, countdown,
// recording and pauses to a delivered movie, with its panels around the region. Its phase is
// what the rest of the program reads to know whether a recording is in progress. GUI thread.
class RecordingController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, preparing, countdown, starting, recording, paused, finishing };
    Q_ENUM(Phase)

    static constexpr quint32 kEscapeKeyId = 210;
    static constexpr quint32 kReturnKeyId = 211;

    using MakeRecorder = std::function<Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>(
        const Screen&, const QRectF&, const ScreenRecorder::Options&, const QString& outputURL)>;

    // What the controller reaches outside itself; tests replace any part.
    struct Environment {
        MakeRecorder makeRecorder;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        // The stack: whether a capture is in progress, and the screen it should use.
        std::function<void(bool)> setCaptureInProgress;
        std::function<void(quint32)> setActiveScreen;
        // The desktop cover over one display while recording.
        std::function<bool()> coversDesktop;
        std::function<void(quint32, std::function<void()> done)> beginCover;
        std::function<void(quint32)> endCover;
        // Whether a microphone (a sound source that is not a monitor) exists.
        std::function<bool()> microphoneAllowed;
        // The key that records the screen, for the stop button's tooltip.
        std::function<std::optional<Hotkey>()> recordHotkey;
        // Where the movie is written and how it is finished; the store's by default.
        std::function<std::optional<RecordingFiles::Reservation>(const QDateTime&, double pointWidth,
                                                                 const std::optional<QString>& sourceApp,
                                                                 RecordingFormat format)>
            reserve;
        std::function<void(const std::optional<ScreenRecorder::Result>&, const RecordingFiles::Reservation&,
                           RecordingFormat format, QSizeF pointSize, const std::optional<QString>& sourceApp)>
            deliver;
        std::function<QDateTime()> now;
    };

    RecordingController(Settings& settings, HotKeyCenter& hotkeys, MediaCalls& media, Environment environment = {});
    ~RecordingController() override;
    // The application's own, made on first use as the process's entry wired it.
    static RecordingController& shared();

    Phase phase() const { return phase_; }
    bool isBusy() const { return phase_ != Phase::idle; }
    // Posts "Kivano.recordingStateDidChange" when the phase changes.
    void setPhase(Phase phase);

    // A region in points from the screen's lower-left corner.
    void prepare(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp);
    void beginCountdown();
    void togglePause();
    void stop();
    void cancel();
    void restart();
    // Before the process ends, waiting at most `budget`: a recording or a pause stops and its
    // movie is finished where it was written, for the next launch to file as it files a movie
    // cut off (no GIF is made now); a recording still starting is cancelled and leaves nothing.
    void endForQuit(std::chrono::milliseconds budget);

    // Seconds recorded so far, pauses left out.
    double elapsed() const;

    // Where a panel of `size` goes by the region, both in Qt's global coordinates, inside the
    // screen's visible area: below the region, else above it, else inside near its lower edge.
    static QPointF panelOrigin(QSizeF size, const QRectF& region, const QRectF& visible);

    // For tests: the panels while they show.
    HUDPanel* panel() const { return panel_; }
    HUDPanel* countdownPanel() const { return countdownPanel_; }
    RegionBorderWindow* border() const { return border_; }
    QLabel* timeLabel() const { return timeLabel_; }
    OverlayButton* pauseButton() const { return pauseButton_; }
    QRectF rect() const { return rect_; }
    // The region in Qt's global coordinates while it is being recorded or about to be (from the
    // countdown on); panels that must not appear in the movie stay out of it.
    std::optional<QRect> recordedRegion() const;

signals:
    void phaseChanged(Phase phase);

private:
    // One try at starting: the recorder, click highlighter and cover it made, released by it
    // alone when it turns out to be stale.
    struct Attempt;

    void registerKey(quint32 id, quint32 keyCode, std::function<void()> action);
    void startRecording();
    void continueStart(const std::shared_ptr<Attempt>& attempt);
    void didStart(const std::shared_ptr<Attempt>& attempt, const std::optional<ScreenRecorder::RecorderError>& error);
    void failStart(const std::shared_ptr<Attempt>& attempt, const QString& description);
    bool isCurrent(const Attempt& attempt) const;
    ScreenRecorder::Options recorderOptions();
    void releaseCaptureHelpers(Attempt& attempt);
    // Presses on the recording panel or the border make no ripple.
    void keepClicksOffPanels();
    void hidePanels();
    // Stops the running recorder; once its movie is final, lets the capture helpers go, returns
    // to idle and hands the outcome on.
    void stopRecorder(std::function<void(const std::optional<ScreenRecorder::Result>&, Attempt&)> then);
    // The quit's two endings; each sets `ended` once its recorder is done with the movie.
    void finishForNextLaunch(const std::shared_ptr<bool>& ended);
    // False when there is nothing to wait for.
    bool cancelStart(const std::shared_ptr<bool>& ended);
    // Cancels the running recorder and discards its movie, then runs `then`.
    void throwAwayRecording(std::function<void()> then);
    static void close(QWidget* window);
    void reset();
    void tick();

    // Panels.
    QRectF globalRegion() const;
    void showBorder();
    void showPreparePanel();
    QLabel* showCountdown(int number);
    void showRecordingPanel();
    void updateRecordingPanel();
    void updateClock();
    HUDPanel* makePanel(const QList<QWidget*>& views);
    void relayout(HUDPanel* panel);
    void place(HUDPanel* panel);

    Settings& settings_;
    HotKeyCenter& hotkeys_;
    MediaCalls& media_;
    Environment environment_;
    Phase phase_ = Phase::idle;
    std::optional<Screen> screen_;
    QRectF rect_;
    std::optional<QString> sourceApp_;
    RecordingFormat format_ = RecordingFormat::mp4;
    std::shared_ptr<Attempt> current_;  // the running recording's attempt
    quint64 startingToken_ = 0;         // the attempt that is starting; 0 when none
    std::weak_ptr<Attempt> starting_;   // that attempt while it lives
    quint64 nextToken_ = 0;
    QPointer<RegionBorderWindow> border_;
    QPointer<HUDPanel> panel_;
    QPointer<HUDPanel> countdownPanel_;
    QPointer<QLabel> countdownDigit_;
    QTimer countdownTimer_;
    int countdown_ = 0;
    QTimer clockTimer_;
    QPointer<QLabel> timeLabel_;
    QPointer<QWidget> dot_;
    QPointer<OverlayButton> pauseButton_;
    double elapsedBeforePause_ = 0;
    std::optional<QElapsedTimer> resumedAt_;
};

} // namespace kivano
