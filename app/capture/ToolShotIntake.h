#pragma once

#include "core/capture/CaptureBackground.h"
#include "core/store/CaptureItem.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;

// Takes the screen-capture tool's files into the store. A shot kept as the tool made it is moved
// in; a window shot with a background is first set on it off the GUI thread, the padded picture
// becoming the capture and the shot its kept original, with the background as its edit. One
// place for the quit drain to wait on. GUI thread.
class ToolShotIntake : public QObject {
    Q_OBJECT
public:
    struct Shot {
        QString file;     // the tool's file, in the staging folder
        QString baseName; // the capture's name, taken when the tool started
        std::optional<QString> sourceApp;
        CaptureBackground background; // none keeps the shot as the tool made it
    };

    // The last steps of a shot set on its background: its padded picture is written; it is a
    // capture in the store.
    enum class PaddedStep { written, added };

    struct Environment {
        // The wallpaper under the pointer, for a wallpaper background (null when there is none);
        // when not given, the one the desktop shows on the screen under the pointer.
        std::function<void(std::function<void(const QImage&)>)> wallpaperUnderPointer;
        std::function<void(const CaptureItem&)> didCapture;
        // Tells the user the tool's file could not be read or taken in.
        std::function<void()> cannotTake;
        // Runs off the GUI thread as a compose starts; tests hold a compose there.
        std::function<void()> composing;
        // Whether a composed shot waits for the quit drain to take it in; tests park one there.
        std::function<bool()> holdsComposed;
        // Runs as a padded shot reaches each of its last steps; tests stop it there.
        std::function<void(PaddedStep)> paddedStep;
    };

    ToolShotIntake(CaptureStore& store, Environment environment);

    // Notes a shot the tool is about to write, so that the next launch takes it in as take()
    // would should the program be cut off before; take() and dropNote() remove the note.
    static void noteShot(const Shot& shot);
    static void dropNote(const QString& file);
    // At launch, before the store takes in what the tool's staging folder holds: each noted shot
    // comes in as take() brings it, on the stack (set on its background without the wallpaper),
    // and what a cut-off compose left is finished or removed.
    static void takeLeftovers(CaptureStore& store);

    void take(const Shot& shot);
    // For the quit paths: composes the shots still waiting for their wallpaper without it, waits
    // until `deadline` for the composes in flight, and takes in what they made. True when
    // nothing is left pending.
    bool drain(QDeadlineTimer deadline);

private:
    struct Composed {
        Shot shot;
        QString padded;
        bool written = false;
    };

    void compose(const Shot& shot, const QImage& wallpaper);
    void composeDidFinish();
    void finishComposes();
    void takeAsMade(const Shot& shot);
    void takePadded(const Shot& shot, const QString& padded);
    void reachedStep(PaddedStep step) const;
    static std::optional<CaptureItem> takeInAsMade(CaptureStore& store, const Shot& shot);
    static void keepBackgroundAsEdit(CaptureStore& store, const CaptureItem& item, const Shot& shot);
    static void keepAsMade(CaptureStore& store, const CaptureItem& item, const Shot& shot);
    static void takeLeftover(CaptureStore& store, const QString& note);

    CaptureStore& store_;
    Environment environment_;
    QHash<int, Shot> awaitingWallpaper_;
    int lastShot_ = 0;
    QMutex composedMutex_;
    QList<Composed> composed_;
    // Last, so it is destroyed first: its destructor waits for the composes that use the above.
    QThreadPool composes_;
};

} // namespace kivano
