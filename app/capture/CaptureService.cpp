/*
 * Carries a capture request to a stored PNG, or to the controller or external tool that takes over
 * from it. capture() checks admission and permission, notes the source application and picks a
 * road; the selection, full screen and previous area roads hold isCapturing_ while the screens are
 * read. Finished images meet in save(), which reserves a name on the GUI thread and writes on a
 * pool thread. The result comes back through finished_, guarded by finishedMutex_, to
 * finishSaves(), which adds it to the store. drainPendingSaves() runs that last step by hand
 * before a quit.
 */
#include "app/capture/CaptureService.h"

#include "app/capture/DesktopCover.h"
#include "app/capture/ScrollCapture.h"
#include "app/capture/SelfTimer.h"
#include "app/capture/ScreenPermission.h"
#include "app/recording/RecordingController.h"
#include "app/stack/ItemActions.h"
#include "app/services/ActiveScreen.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "core/capture/CaptureRules.h"
#include "core/foundation/ScreenCoordinates.h"
#include "core/capture/SelectionGeometry.h"
#include "platform/imageio/PngWriter.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/screens/Screens.h"
#include "platform/sound/ShutterSound.h"
#include "platform/windows/DesktopLayer.h"
#include "platform/workspace/FrontmostApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace kivano {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

// The same context name is used by text() in the tool half of the class, so both look up one set
// of translations.
QString text(const char* source)
{
    return QCoreApplication::translate("CaptureService", source);
}

// Fills only the entries the caller left empty, so a given function is kept as it is. The entries
// for the tool and for text recognition are filled later, by completeToolEnvironment().
CaptureService::Environment completed(CaptureService::Environment environment)
{
    if (!environment.takeStills)
        environment.takeStills = ScreenSnapshotter::capture;
    if (!environment.ensurePermission)
        environment.ensurePermission = ScreenPermission::ensure;
    if (!environment.frontmostAppName)
        environment.frontmostAppName = FrontmostApp::name;
    if (!environment.toast)
        environment.toast = Toast::show;
    if (!environment.playShutter)
        environment.playShutter = ShutterSound::play;
    if (!environment.now)
        environment.now = [] { return QDateTime::currentDateTime(); };
    if (!environment.desktopShowsIcons)
        environment.desktopShowsIcons = DesktopLayer::hasIconWindow;
    if (!environment.writePng)
        environment.writePng = PngWriter::write;
    if (!environment.copyToClipboard)
        environment.copyToClipboard = [](const QUuid& id) { ItemActions::shared().copy(id, false); };
    return environment;
}

QList<ScreenSnapshotter::Display> displaysOf(const QList<Screen>& screens)
{
    QList<ScreenSnapshotter::Display> displays;
    for (const Screen& screen : screens)
        displays.append(ScreenSnapshotter::Display::of(screen));
    return displays;
}

} // namespace

// The order of the members matters: intakeEnvironment() copies functions out of environment_, so
// environment_ must be declared, and so built, before intake_.
CaptureService::CaptureService(Services services, Environment environment)
    : services_(services)
    , environment_(completed(std::move(environment)))
    , intake_(services_.store, intakeEnvironment())
{
    // May run after intake_ is built, because none of the entries filled here is among those
    // intake_ has copied.
    completeToolEnvironment(environment_, services_.media);
}

// The toast goes through `this` and is looked up when it is called; the wallpaper and window shot
// functions are copied now, so changing them in environment_ later would not reach the intake.
ToolShotIntake::Environment CaptureService::intakeEnvironment()
{
    return {
        environment_.wallpaperUnderPointer,
        [this](const CaptureItem& item) { didCapture(item); },
        [this] { environment_.toast(text("캡처 파일을 읽지 못했습니다"), kWarning, 1.6); },
        environment_.composingWindowShot,
        environment_.holdsComposedWindowShot,
    };
}

CaptureService& CaptureService::shared()
{
    return PerApplication::object<CaptureService>();
}

bool CaptureService::isBusy() const
{
    // A recording is not counted here. capture() hands it to the admission rules as a separate
    // fact, because it is refused with a message instead of being ignored.
    return isCapturing_ || services_.overlay.isOpen() || services_.selfTimer.target().has_value()
        || services_.scrollCapture.session() != nullptr;
}

void CaptureService::capture(CaptureMode mode)
{
    const CaptureRules::Activity activity{isCapturing_, services_.overlay.isOpen(),
                                          services_.selfTimer.target().has_value(),
                                          services_.scrollCapture.session() != nullptr, services_.recording.isBusy()};
    switch (CaptureRules::admission(activity)) {
    case CaptureRules::Admission::ignore:
        return;
    case CaptureRules::Admission::refuseRecording:
        environment_.toast(text("녹화 중에는 캡처할 수 없습니다. 먼저 녹화를 정지하세요"), QStringLiteral("record.circle"),
                           2.5);
        return;
    case CaptureRules::Admission::proceed:
        break;
    }
    // Asked after admission, so a request that is ignored or refused never gets as far as the
    // permission step.
    if (!environment_.ensurePermission())
        return;
    services_.activeScreen.noteActiveScreen();
    // Read before an overlay or the tool appears, since either could become the frontmost
    // application and be noted as the source.
    const std::optional<QString> sourceApp = environment_.frontmostAppName();
    switch (CaptureRules::road(mode, services_.settings.useSystemSelection())) {
    case CaptureRules::Road::selection:
        beginSelection(mode, sourceApp);
        break;
    case CaptureRules::Road::systemTool:
        runScreencapture(mode, sourceApp);
        break;
    case CaptureRules::Road::fullscreen:
        captureFullscreen(sourceApp);
        break;
    case CaptureRules::Road::previousArea:
        capturePreviousArea(sourceApp);
        break;
    }
}

QString CaptureService::hint(CaptureMode mode) const
{
    switch (mode) {
    case CaptureMode::text:
        return text("글자를 읽을 영역을 드래그하세요 · Esc 취소");
    case CaptureMode::selfTimer:
        return text("타이머로 찍을 영역을 드래그 · 클릭하면 화면 전체 · Esc 취소");
    case CaptureMode::scrolling:
        return text("스크롤해서 이어 붙일 영역을 드래그 · Esc 취소");
    case CaptureMode::recording:
        return text("녹화할 영역을 드래그 · 클릭하면 화면 전체 · Esc 취소");
    default:
        return text("드래그해서 영역 선택 · Shift 정사각형 · Space 창 선택 · Esc 취소");
    }
}

// Freezes the screens, reads their stills, then opens the overlay on them. isCapturing_ stays set
// from here until the stills fail or the overlay reports an outcome, so a second request in
// between is not admitted on top of this one.
void CaptureService::beginSelection(CaptureMode mode, const std::optional<QString>& sourceApp)
{
    isCapturing_ = true;
    // One list serves the freeze, the stills and the targets, so the three agree even if a display
    // comes or goes while the stills are read.
    const QList<Screen> screens = Screens::list();
    // The overlay shows the frozen screens while their stills are read.
    const auto freeze = [this, screens](const ScreenSnapshotter::FrozenScreens& copies) {
        services_.overlay.freeze(screens, copies);
    };
    snapshot(displaysOf(screens), [this, mode, sourceApp, screens](const ScreenSnapshotter::Result& result) {
        if (!result.ok()) {
            qCCritical(Log::capture()).noquote() << "snapshot failed:" << result.error;
            // The freeze callback may already have put frozen copies on the screens; they must go
            // before the tool or a toast takes over.
            services_.overlay.thaw();
            // Cleared before the fallback, because runScreencapture() returns at once while the
            // flag is set.
            isCapturing_ = false;
            if (mode == CaptureMode::area || mode == CaptureMode::text) {
                runScreencapture(mode, sourceApp);
                return;
            }
            // A timer, a scrolling capture or a recording is not a still: no full-screen shot in
            // its place, the user is told instead.
            environment_.toast(text("캡처를 시작하지 못했습니다: %1").arg(result.error), kWarning, 3);
            return;
        }
        QList<SelectionOverlay::Target> targets;
        // A screen without a still gets no target, so a partial result opens the overlay on the
        // screens that were read.
        for (const Screen& screen : screens)
            if (result.images.contains(screen.displayNumber))
                targets.append({screen, result.images.value(screen.displayNumber)});
        services_.overlay.begin(targets, CaptureRules::allowsWindowMode(mode), CaptureRules::clickSelectsScreen(mode),
                                hint(mode), [this, mode, sourceApp](const SelectionOutcome& outcome) {
                                    // Cleared before handle(), which may call runScreencapture()
                                    // for a window; with the flag still set that call would do
                                    // nothing.
                                    isCapturing_ = false;
                                    handle(outcome, mode, sourceApp);
                                });
    }, freeze);
}

// Sends the picked area to what the mode needs: recognition, a controller that works on the live
// screen, or save(). A cancelled pick leaves no trace, and a switch to window mode starts the tool
// with the same source application.
void CaptureService::handle(const SelectionOutcome& outcome, CaptureMode mode, const std::optional<QString>& sourceApp)
{
    switch (outcome.kind) {
    case SelectionOutcome::Kind::cancelled:
        return;
    case SelectionOutcome::Kind::windowMode:
        runScreencapture(CaptureMode::window, sourceApp);
        return;
    case SelectionOutcome::Kind::area:
        break;
    }
    const SelectedArea& area = outcome.area;
    // Empty if the display went away after the pick. Recording, timer and scrolling need the live
    // screen and stop then; text and stills go on, as they use the image already taken.
    const std::optional<Screen> screen = Screens::withNumber(area.displayID);
    const bool onScreen = screen.has_value();
    if (onScreen)
        services_.activeScreen.setNumber(area.displayID);
    switch (mode) {
    case CaptureMode::text:
        // Recognition answers later, perhaps after the service is gone, so the callback holds a
        // QPointer and drops the result in that case.
        environment_.recognizeImage(area.image, [self = QPointer(this)](const TextRecognizer::Result& result) {
            if (self)
                self->showRecognition(result);
        });
        return;
    case CaptureMode::recording:
        if (screen)
            services_.recording.prepare(*screen, area.rect, sourceApp);
        return;
    case CaptureMode::selfTimer:
        if (screen)
            services_.selfTimer.start(*screen, area.rect, sourceApp);
        return;
    case CaptureMode::scrolling:
        if (screen)
            services_.scrollCapture.start(*screen, area.rect, sourceApp);
        return;
    default:
        // Reached by still captures alone, so an area picked for text, a timer, a recording or
        // scrolling does not replace the one capturePreviousArea() repeats.
        services_.settings.setLastSelection(StoredSelection{area.displayID, area.rect});
        save(area.image, area.scale, sourceApp);
        return;
    }
}

void CaptureService::cannotStart(CaptureMode)
{
    const QString reason = text("이 빌드에는 아직 없는 기능입니다");
    environment_.toast(text("캡처를 시작하지 못했습니다: %1").arg(reason), kWarning, 3);
}

// Takes the stills, behind a desktop cover if icons are to be hidden. `done` gets the result on
// success and failure alike; `frozen` may be empty.
void CaptureService::snapshot(const QList<ScreenSnapshotter::Display>& displays, ScreenSnapshotter::Completion done,
                              ScreenSnapshotter::Frozen frozen)
{
    // Without an icon window on the desktop there are no icons to hide, and a cover would show
    // the very wallpaper the root window shows.
    const bool cover = services_.settings.hideDesktopIconsWhileCapturing() && environment_.desktopShowsIcons();
    if (!cover) {
        // No cover, so the set of windows to keep in the picture is empty.
        environment_.takeStills(displays, {}, std::move(done), std::move(frozen));
        return;
    }
    services_.cover.beginTemporary(std::nullopt, false, [this, displays, done, frozen] {
        // The window IDs are read inside the callback, once the covers are up; asked for earlier,
        // windows still to be made would be missing from the set.
        environment_.takeStills(
            displays, services_.cover.windowIDs(),
            [this, done](const ScreenSnapshotter::Result& r) {
                // Lifted before done(), whatever the result, so the cover is gone when the
                // overlay, the tool or a toast follows. The arguments repeat those of
                // beginTemporary(), which this call answers.
                services_.cover.endTemporary(std::nullopt, false);
                done(r);
            },
            frozen);
    });
}

void CaptureService::captureFullscreen(const std::optional<QString>& sourceApp)
{
    const std::optional<Screen> screen = Screens::underMouse();
    if (!screen)
        return;
    isCapturing_ = true;
    snapshot({ScreenSnapshotter::Display::of(*screen)}, [this, screen, sourceApp](const ScreenSnapshotter::Result& r) {
        // Cleared first, so that the fallback to the tool below is let through.
        isCapturing_ = false;
        if (!r.ok()) {
            qCCritical(Log::capture()).noquote() << "fullscreen snapshot failed:" << r.error;
            runScreencapture(CaptureMode::fullscreen, sourceApp);
            return;
        }
        const QImage image = r.images.value(screen->displayNumber);
        if (!image.isNull())
            save(image, image.width() / screen->size().width(), sourceApp);
    });
}

// Repeats the last still area without showing the overlay. The area is stored in points with its
// display number, so it is fitted to the screen as it is now and cut out of a fresh still.
void CaptureService::capturePreviousArea(const std::optional<QString>& sourceApp)
{
    const std::optional<StoredSelection> stored = services_.settings.lastSelection();
    if (!stored) {
        environment_.toast(text("이전에 고른 영역이 없습니다. 먼저 영역 캡처를 해 주세요"), QStringLiteral("rectangle.dashed"),
                           2.5);
        return;
    }
    const std::optional<Screen> screen = Screens::withNumber(stored->displayID);
    if (!screen) {
        environment_.toast(text("이전 영역이 있던 화면을 찾지 못했습니다"),
                           QStringLiteral("display.trianglebadge.exclamationmark"), 2.5);
        return;
    }
    isCapturing_ = true;
    snapshot({ScreenSnapshotter::Display::of(*screen)},
             [this, screen, rect = stored->rect, sourceApp](const ScreenSnapshotter::Result& r) {
                 isCapturing_ = false;
                 if (!r.ok()) {
                     environment_.toast(text("캡처하지 못했습니다: %1").arg(r.error), kWarning, 3);
                     return;
                 }
                 const QImage image = r.images.value(screen->displayNumber);
                 if (image.isNull())
                     return;
                 const QSizeF size = screen->size();
                 // The screen may have changed size since the area was stored. What lies outside
                 // it is dropped, and an area wholly outside ends the capture.
                 const QRectF inside = SelectionGeometry::clipped(rect, size);
                 if (inside.isEmpty())
                     return;
                 // Pixels per point, taken from the image itself: a still 2880 pixels wide of a
                 // screen 1920 points wide gives 1.5.
                 const double scale = image.width() / size.width();
                 // The intersection keeps the cut within the image; QImage::copy() would fill any
                 // part beyond the edge with blank pixels.
                 const QRect pixels = ScreenCoordinates::pixelRect(inside, size.height(), scale) & image.rect();
                 if (!pixels.isEmpty())
                     save(image.copy(pixels), scale, sourceApp);
             });
}

void CaptureService::save(const QImage& image, double scale, const std::optional<QString>& sourceApp)
{
    if (services_.settings.playSound())
        environment_.playShutter();
    // Reserved here and not in the worker, so names follow the order of the captures, however long
    // each write takes.
    const std::optional<QString> path = reserveName(environment_.now());
    if (!path) {
        environment_.toast(text("캡처를 저장하지 못했습니다"), kWarning, 1.6);
        return;
    }
    // The write function is copied into the job, so the pool thread does not read environment_.
    // The image is captured by value and shares its pixels.
    saves_.start([this, write = environment_.writePng, image, scale, path = *path, sourceApp] {
        const bool written = write(image, path, scale);
        {
            // The result is listed before the call is queued, so finishSaves() finds it. The lock
            // is released first, as finishSaves() takes the same one.
            QMutexLocker lock(&finishedMutex_);
            finished_.append({written, path, sourceApp});
        }
        QMetaObject::invokeMethod(this, &CaptureService::finishSaves, Qt::QueuedConnection);
    });
}

std::optional<QString> CaptureService::reserveName(const QDateTime& takenAt)
{
    // Reserved at once, so a second capture within the same second takes the next name; a name
    // taken between the look and the reservation moves on to the next one.
    auto path = services_.store.files().reserveCapture(takenAt, QStringLiteral("png"));
    if (path)
        return std::move(*path);
    // The reason goes to the log alone; save() tells the user and drops the image.
    qCWarning(Log::capture()).noquote() << "cannot reserve a capture file name -" << path.error().text();
    return std::nullopt;
}

// Runs on the GUI thread, queued by a worker or called by drainPendingSaves(). An empty list is
// normal: if two writes end before the first queued call runs, that call takes both and the second
// finds none.
void CaptureService::finishSaves()
{
    QList<FinishedSave> finished;
    {
        // The list is swapped out under the lock and worked through after it, so a worker that has
        // just finished does not wait for the store.
        QMutexLocker lock(&finishedMutex_);
        finished.swap(finished_);
    }
    for (const FinishedSave& save : finished) {
        const std::optional<CaptureItem> item =
            save.written ? services_.store.intake().add(save.path, save.sourceApp) : std::nullopt;
        if (item) {
            didCapture(*item);
            continue;
        }
        // Reached when the write failed or the store did not take the file. The name was claimed
        // by creating the file, so without this an empty or partial one could stay behind.
        QFile::remove(save.path);
        environment_.toast(text("캡처를 저장하지 못했습니다"), kWarning, 1.6);
    }
}

bool CaptureService::drainPendingSaves(std::chrono::milliseconds budget)
{
    // One deadline for all three waits: of a budget of 5000 ms, a tool that takes 2000 leaves 3000
    // for the intake and the writes together.
    const QDeadlineTimer deadline(budget);
    // The tool comes first, because its end hands a file to intake_, which the next line drains.
    const bool toolEnded = waitForTool(deadline);
    const bool taken = intake_.drain(deadline);
    // An expired deadline gives 0, so the pool is checked without waiting.
    const bool written = saves_.waitForDone(int(deadline.remainingTime()));
    if (!written)
        qCWarning(Log::capture()) << "quit: a capture was still being written after" << budget.count() << "ms";
    // Called directly, since the calls the workers queued need an event loop that may not run
    // again before the quit. If they do run later, they find the list empty.
    finishSaves();
    // saveIfPending() stands first so that it runs even when one of the waits failed; behind a
    // false operand it would be skipped.
    return services_.store.saveIfPending() && toolEnded && taken && written;
}

void CaptureService::saveShared(const QImage& image, double scale, const std::optional<QString>& sourceApp)
{
    shared().save(image, scale, sourceApp);
}

// Shared end of both ways in: finishSaves() calls it for images written here, and intake_ for the
// shots of the tool.
void CaptureService::didCapture(const CaptureItem& item)
{
    qCInfo(Log::capture()).noquote()
        << QStringLiteral("captured %1 %2x%3").arg(item.fileName).arg(item.pixelWidth).arg(item.pixelHeight);
    if (services_.settings.copyAfterCapture())
        environment_.copyToClipboard(item.id);
}

} // namespace kivano
