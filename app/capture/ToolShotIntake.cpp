/*
 * Brings a shot file into the store either as it is or set on a background, and keeps a small JSON
 * note beside it so that a run cut off midway can be picked up. A shot with a background goes from
 * take() through the wallpaper callback to compose(), which writes the padded picture on a pool
 * thread; the result returns through composed_ and a queued call to finishComposes(), which adds
 * it to the store. When setting the background fails, the shot is taken in plain instead.
 * takeLeftovers() replays the notes synchronously, with static helpers shared with the live path,
 * so a change to those helpers affects both.
 */
#include "app/capture/ToolShotIntake.h"

#include "app/capture/WallpaperProvider.h"
#include "app/store/CaptureStore.h"
#include "core/capture/BackgroundRenderer.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/PngWriter.h"
#include "platform/log/Log.h"
#include "platform/screens/Screens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace kivano {

namespace {

// 72 dpi counts as scale 1, so a file marked 144 dpi gives 144 / 72 = 2. A missing or non-positive
// dpi also gives 1, which keeps the divisions and sizes that follow meaningful.
double scaleOf(const ImageSource& source)
{
    const double dpi = source.info().dpi.value_or(72);
    return dpi > 0 ? dpi / 72 : 1;
}

// The shot on its background, written over the reserved `padded` file.
bool writeComposed(const ToolShotIntake::Shot& shot, const QImage& wallpaper, const QString& padded)
{
    // An unreadable shot leaves `image` null, so nothing is composed or written and the result is
    // false. The reserved file is then still there, and the caller has to remove it.
    const std::optional<ImageSource> source = ImageSource::open(shot.file);
    const QImage image = source ? source->uprightImage() : QImage();
    const double scale = source ? scaleOf(*source) : 1;
    const std::optional<QImage> composed =
        image.isNull() ? std::nullopt : BackgroundRenderer::compose(image, shot.background, scale, wallpaper);
    return composed && PngWriter::write(*composed, padded, scale);
}

// The suffix is added to the whole name, so a.png gets a.png.shot. takeLeftovers() finds notes by
// this suffix, and takeLeftover() checks a note against the shot it names by building the path
// again.
QString notePath(const QString& file)
{
    return file + QStringLiteral(".shot");
}

// Called once without `padded` before the shot exists, and again from compose() with it; the
// second call replaces the whole note. A failed write is only logged, and the shot goes on.
void writeNote(const ToolShotIntake::Shot& shot, const QString& padded = {})
{
    nlohmann::json note = {{"file", shot.file.toStdString()},
                           {"baseName", shot.baseName.toStdString()},
                           {"background", shot.background.toJson()}};
    if (shot.sourceApp)
        note["sourceApp"] = shot.sourceApp->toStdString();
    if (!padded.isEmpty())
        note["padded"] = padded.toStdString();
    if (!SafeFile::atomicWrite(notePath(shot.file), QByteArray::fromStdString(note.dump())))
        qCWarning(Log::capture()) << "a shot could not be noted for the next launch";
}

QString text(const nlohmann::json& note, const char* key)
{
    // A missing key and a value that is not a string both give an empty string, so a damaged note
    // is turned down by the checks on the paths instead of throwing.
    const auto found = note.find(key);
    return found != note.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Whether a capture's name is the padded picture's, as reserved or as adding it named it when
// it is a double-resolution picture.
bool isPaddedCapture(const QString& name, const QString& padded)
{
    const QString doubled = QFileInfo(padded).completeBaseName() + QStringLiteral("@2x");
    return name == padded || name == doubled + QStringLiteral(".png")
        || (name.startsWith(doubled + QStringLiteral(" (")) && name.endsWith(QStringLiteral(").png")));
}

ToolShotIntake::Environment completed(ToolShotIntake::Environment environment)
{
    // Only the wallpaper source gets a default. didCapture and cannotTake are called without a
    // check, so the creator must supply them; the other hooks may stay empty.
    if (!environment.wallpaperUnderPointer)
        environment.wallpaperUnderPointer = [](std::function<void(const QImage&)> done) {
            // With no screen under the pointer `done` still runs, with a null image: a shot
            // waiting in awaitingWallpaper_ moves on only when it is called.
            const std::optional<Screen> screen = Screens::underMouse();
            if (screen)
                WallpaperProvider::shared().image(*screen, std::move(done));
            else
                done({});
        };
    return environment;
}

} // namespace

ToolShotIntake::ToolShotIntake(CaptureStore& store, Environment environment)
    : store_(store), environment_(completed(std::move(environment)))
{
}

void ToolShotIntake::noteShot(const Shot& shot)
{
    writeNote(shot);
}

void ToolShotIntake::dropNote(const QString& file)
{
    QFile::remove(notePath(file));
}

void ToolShotIntake::takeLeftovers(CaptureStore& store)
{
    // The names are listed before the loop starts, so takeLeftover() can remove notes while it
    // runs.
    const QDir staging(store.files().toolStagingDirectory());
    for (const QString& name : staging.entryList({QStringLiteral("*.shot")}, QDir::Files | QDir::Hidden))
        takeLeftover(store, staging.filePath(name));
}

void ToolShotIntake::takeLeftover(CaptureStore& store, const QString& note)
{
    const auto bytes = RegularFile::read(note, 64 * 1024);
    // Removed before it is acted on, so each note is tried once, whatever comes of it.
    QFile::remove(note);
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object and ends here like an unreadable note.
    const auto json = bytes ? nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false)
                            : nlohmann::json();
    if (!json.is_object())
        return;
    Shot shot{text(json, "file"), text(json, "baseName"), std::nullopt,
              CaptureBackground::fromJson(json.value("background", nlohmann::json())).value_or(CaptureBackground())};
    if (json.contains("sourceApp"))
        shot.sourceApp = text(json, "sourceApp");
    // Only the staging folder's own shots, under names of captures.
    if (notePath(shot.file) != note || !SafeFile::isPlainFileName(shot.baseName + QStringLiteral(".png")))
        return;
    // The noted path counts only if it is exactly where the store keeps a capture of that name,
    // because the file may be deleted below.
    const QString padded = text(json, "padded");
    const QString paddedName = QFileInfo(padded).fileName();
    const bool paddedHere = !padded.isEmpty() && padded == store.files().captureFile(paddedName);
    const auto& items = store.items();
    // A matching capture that already has its original was finished earlier; only one without an
    // original can be the one cut off. The search starts at the end of the list.
    const auto added = std::find_if(items.rbegin(), items.rend(), [&](const CaptureItem& item) {
        return paddedHere && isPaddedCapture(item.fileName, paddedName)
            && !QFileInfo::exists(store.files().originalImage(item.id));
    });
    if (added != items.rend()) {
        // Cut off after the padded picture became the capture: its original and edit follow.
        if (QFileInfo::exists(shot.file))
            keepBackgroundAsEdit(store, *added, shot);
        return;
    }
    // The reserved file never became a capture and may be empty or half written, so it goes and
    // the picture is composed again from the shot.
    if (paddedHere)
        QFile::remove(padded);
    if (!CaptureIntake::isWholeImage(shot.file))
        return;
    if (shot.background.kind == CaptureBackground::Kind::none) {
        takeInAsMade(store, shot);
        return;
    }
    const QString again = store.files().reserveCapture(shot.baseName, QStringLiteral("png")).value_or(QString());
    // Reserving, writing and adding run in that order and the first failure skips the rest, which
    // leaves `item` empty and leads to the plain shot below.
    const std::optional<CaptureItem> item =
        again.isEmpty() || !writeComposed(shot, QImage(), again) ? std::nullopt : store.intake().add(again, shot.sourceApp);
    if (item) {
        keepBackgroundAsEdit(store, *item, shot);
        return;
    }
    if (!again.isEmpty())
        QFile::remove(again);
    shot.background = {};
    takeInAsMade(store, shot);
}

void ToolShotIntake::take(const Shot& shot)
{
    // An unreadable file stays in the staging folder, where the next launch reads it again.
    if (!ImageSource::open(shot.file)) {
        environment_.cannotTake();
        return;
    }
    if (shot.background.kind == CaptureBackground::Kind::none) {
        takeAsMade(shot);
        return;
    }
    // The shot is stored before the wallpaper is asked for, since a cached wallpaper calls back at
    // once, inside this call. The id ties the answer to its shot when several wait, and an answer
    // that comes after drain() emptied the table finds nothing to do.
    const int id = ++lastShot_;
    awaitingWallpaper_.insert(id, shot);
    environment_.wallpaperUnderPointer([self = QPointer(this), id](const QImage& wallpaper) {
        // A drain may have composed the shot without its wallpaper already.
        if (self && self->awaitingWallpaper_.contains(id))
            self->compose(self->awaitingWallpaper_.take(id), wallpaper);
    });
}

void ToolShotIntake::compose(const Shot& shot, const QImage& wallpaper)
{
    // The name is reserved and noted before the work starts, so a run cut off during the compose
    // leaves a note that names the unfinished file. If no name can be reserved, the task still
    // runs, with `written` false, so that the shot reaches finishComposes() and is taken in plain.
    const QString padded = store_.files().reserveCapture(shot.baseName, QStringLiteral("png")).value_or(QString());
    writeNote(shot, padded);
    // The task works on its own copies of the shot, the wallpaper and the hook; the only member it
    // changes is composed_, under the mutex.
    composes_.start([this, shot, wallpaper, padded, composing = environment_.composing] {
        if (composing)
            composing();
        const bool written = !padded.isEmpty() && writeComposed(shot, wallpaper, padded);
        {
            // The result is in the list before the queued call is posted, so the call cannot run
            // ahead of it.
            QMutexLocker lock(&composedMutex_);
            composed_.append({shot, padded, written});
        }
        QMetaObject::invokeMethod(this, &ToolShotIntake::composeDidFinish, Qt::QueuedConnection);
    });
}

void ToolShotIntake::composeDidFinish()
{
    // A held result stays in composed_ until drain(), which calls finishComposes() directly and
    // does not ask this hook.
    if (!environment_.holdsComposed || !environment_.holdsComposed())
        finishComposes();
}

void ToolShotIntake::finishComposes()
{
    QList<Composed> finished;
    {
        // The list is swapped out so that the lock is not held during the store's work and the
        // callbacks. One call may take the results of several composes; the queued calls that
        // follow then find an empty list.
        QMutexLocker lock(&composedMutex_);
        finished.swap(composed_);
    }
    for (const Composed& composed : finished) {
        if (composed.written) {
            takePadded(composed.shot, composed.padded);
            continue;
        }
        if (!composed.padded.isEmpty())
            QFile::remove(composed.padded);
        Shot plain = composed.shot;
        plain.background = {};
        takeAsMade(plain);
    }
}

bool ToolShotIntake::drain(QDeadlineTimer deadline)
{
    // Emptying the table first makes any wallpaper answer that comes later a no-op, so no shot is
    // composed twice.
    for (const Shot& shot : std::exchange(awaitingWallpaper_, {}))
        compose(shot, QImage());
    // A deadline that never expires gives -1 here, which waits without limit; one that has passed
    // gives 0 and only checks.
    const bool done = composes_.waitForDone(int(deadline.remainingTime()));
    if (!done)
        qCWarning(Log::capture()) << "quit: a window shot was still being set on its background";
    // The queued calls cannot run while this thread is blocked, so the results are collected here,
    // also after a timeout. A compose that missed the deadline is not in the list yet, and its
    // shot's note stays in place.
    finishComposes();
    return done;
}

void ToolShotIntake::reachedStep(PaddedStep step) const
{
    if (environment_.paddedStep)
        environment_.paddedStep(step);
}

std::optional<CaptureItem> ToolShotIntake::takeInAsMade(CaptureStore& store, const Shot& shot)
{
    // The file is moved among the captures before it is added. If adding fails it goes back to its
    // staging path, and a note still beside it matches again, because the note is dropped only on
    // success.
    const QString moved = store.files().moveInAsCapture(shot.file, shot.baseName, QStringLiteral("png"));
    const std::optional<CaptureItem> item = moved.isEmpty() ? std::nullopt : store.intake().add(moved, shot.sourceApp);
    if (item)
        dropNote(shot.file);
    else if (!moved.isEmpty())
        SafeFile::moveNoReplace(moved, shot.file);
    return item;
}

void ToolShotIntake::takeAsMade(const Shot& shot)
{
    if (const std::optional<CaptureItem> item = takeInAsMade(store_, shot))
        environment_.didCapture(*item);
    else
        environment_.cannotTake();
}

void ToolShotIntake::takePadded(const Shot& shot, const QString& padded)
{
    reachedStep(PaddedStep::written);
    const std::optional<CaptureItem> item = store_.intake().add(padded, shot.sourceApp);
    if (!item) {
        QFile::remove(padded);
        dropNote(shot.file);
        environment_.cannotTake();
        return;
    }
    reachedStep(PaddedStep::added);
    keepBackgroundAsEdit(store_, *item, shot);
    // Read again from the store because keepBackgroundAsEdit() may have replaced the capture's
    // image; the earlier copy serves if the item is gone.
    environment_.didCapture(store_.item(item->id).value_or(*item));
}

// The unpadded shot becomes the kept original and the background an edit the editor can change
// or remove; both are in place before any event can open the editor. The editor takes a kept
// original as the picture without its background, so the document goes first.
void ToolShotIntake::keepBackgroundAsEdit(CaptureStore& store, const CaptureItem& item, const Shot& shot)
{
    const QString original = store.files().originalImage(item.id);
    const QString document = store.files().editDocument(item.id);
    const nlohmann::json edit = {{"annotations", nlohmann::json::array()}, {"background", shot.background.toJson()}};
    if (!SafeFile::atomicWrite(document, QByteArray::fromStdString(edit.dump(2)))) {
        // The capture keeps its background as drawn, and the editor shows it so: a shot left
        // beside it would come back at the next launch as a capture of its own.
        qCWarning(Log::capture()) << "window background could not be kept as an edit";
        QFile::remove(shot.file);
    } else if (!SafeFile::moveNoReplace(shot.file, original)) {
        qCWarning(Log::capture()) << "window shot could not be kept as an original; the capture is the shot as made";
        // With no original kept, the document would describe an edit of a picture that is not
        // there, so it goes before the shot replaces the padded image.
        QFile::remove(document);
        keepAsMade(store, item, shot);
    }
    // Dropped last and on every path, so a run cut off during the steps above still finds a note
    // written for it.
    dropNote(shot.file);
}

// Puts the shot in place of its padded picture, so nothing is left behind for the next launch to
// take for a capture of its own.
void ToolShotIntake::keepAsMade(CaptureStore& store, const CaptureItem& item, const Shot& shot)
{
    // If the replacement fails, the padded picture stays as the capture and the shot is deleted.
    if (SafeFile::replace(shot.file, store.files().fileURL(item)))
        store.itemDidChangeImage(item.id);
    else
        QFile::remove(shot.file);
}

} // namespace kivano
