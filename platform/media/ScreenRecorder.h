#pragma once

#include "core/foundation/Expected.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

struct Screen;

// Records one region of one screen into one MP4: the screen stream, the sound sources and the
// movie writer, with pauses taken out of the movie's timeline. Made for one recording and never
// reused. Its operations are called from the GUI thread and answer there; samples are handled
// on its serial queue "kivano.recorder" and encoded behind it.
class ScreenRecorder {
public:
    struct Options {
        int fps = 30; // 30 or 60
        bool showsCursor = true;
        bool systemAudio = false;
        bool microphone = false;
        bool scaleToOneX = false;
    };

    struct Result {
        QString url;
        double duration = 0; // seconds
        QSize pixelSize;
        qint64 frameCount = 0;
        int audioTrackCount = 0;
        // The disk filled: the movie ends at its last whole fragment, before the stop.
        bool diskFull = false;
        // A sound source went away while recording: its track ends there, the movie goes on.
        bool soundLost = false;
    };

    struct RecorderError {
        enum class Kind { writer, displayNotFound };
        Kind kind = Kind::writer;
        QString text; // the writer's reason
        // "파일을 만들지 못했습니다: %1" or "녹화할 화면을 찾지 못했습니다".
        QString description() const;
    };

    // Test seams of the real recorder.
    struct Seams {
        std::optional<qint64> byteLimit; // the movie's writing fails after this many bytes
        std::optional<qint64> pictureLimit; // no picture can be made after this many, as when memory runs out
        std::function<void()> beforeEncoding; // on the encoder's thread, before each frame is encoded
    };

    // Points times scale, shrunk to at most 9,437,184 pixels keeping the aspect, each side made
    // even and at least 16.
    static QSize outputSize(const QSizeF& points, double scale);

    // The region in points from the screen's lower-left corner; fails without a display number.
    static Expected<std::unique_ptr<ScreenRecorder>, RecorderError>
    make(const Screen& screen, const QRectF& rect, const Options& options, const QString& outputURL, Seams seams = {});

    virtual ~ScreenRecorder();

    // Why ticks gave no frame in the movie, for measuring.
    struct Drops {
        qint64 ticks = 0;
        qint64 frames = 0;       // grabbed
        qint64 lateTicks = 0;    // ticks that went by while the stream's thread was busy or asleep
        qint64 failedGrabs = 0;
        qint64 encoderBusy = 0;  // as many frames as may wait were not yet encoded, or not yet converted
        qint64 failedPictures = 0; // grabbed, but no picture for the movie could be made of them
    };
    Drops drops() const;

    QSize pixelSize() const { return pixelSize_; }
    const QString& outputURL() const { return outputURL_; }

    // Connects to the screen and the sound server, opens the movie and starts the stream.
    virtual void start(std::function<void(std::optional<RecorderError>)> done);
    virtual void pause();
    virtual void resume();
    // The finished movie; after a failed write, the movie up to its last whole fragment. None,
    // the file then gone, when no frame was written or not one fragment was whole.
    virtual void stop(std::function<void(std::optional<Result>)> done);
    // Abandons the movie and removes its file.
    virtual void cancel(std::function<void()> done);

    // Called on the GUI thread when the screen stream stops by itself, or the movie's writing
    // fails (the first time).
    std::function<void(const QString& reason)> onUnexpectedStop;
    // Mouse presses (button 1 or 3) at a root position over a top-level window, on the stream's
    // thread; and a painter for the frames, true while what it paints still moves.
    std::function<void(int button, QPoint position, quint32 window)> onPress;
    std::function<bool(QImage&, QPoint origin, qint64 now)> paint;

protected:
    ScreenRecorder(QSize pixelSize, QString outputURL);

private:
    struct Private;
    std::shared_ptr<Private> d;
    QSize pixelSize_;
    QString outputURL_;
};

} // namespace kivano
