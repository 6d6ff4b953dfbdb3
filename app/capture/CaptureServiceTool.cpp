#include "app/capture/CaptureService.h"

#include "app/capture/DesktopCover.h"
#include "app/capture/WallpaperProvider.h"
#include "app/install/TelemetryNotice.h"
#include "app/services/Settings.h"
#include "app/stack/ItemActions.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "core/capture/BackgroundRenderer.h"
#include "core/capture/Displays.h"
#include "core/capture/ScreencaptureArguments.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/PngWriter.h"
#include "platform/log/Log.h"
#include "platform/screens/Monitors.h"
#include "platform/screens/Screens.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kivano {

// One run of the screen-capture tool, from its start to the file it leaves.
struct CaptureService::ToolRun {
    CaptureMode mode;
    std::optional<QString> sourceApp;
    // Where the tool writes: the private temporary folder for text, else the staging folder.
    QString output;
    // The capture's name, taken when the tool starts.
    QString baseName;
    QStringList arguments;
    bool covered = false;
    // The background a window shot is set on; none keeps the shot as the tool made it.
    CaptureBackground background;
};

namespace {

// The desktop repaints under panels that were just hidden; the tool waits for that.
constexpr int kToolDelayMs = 120;
const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

QString text(const char* source)
{
    return QCoreApplication::translate("CaptureService", source);
}

QString outputFor(CaptureMode mode, const QString& stagingFolder, const QString& baseName)
{
    if (mode == CaptureMode::text)
        return PrivateTemp::folder() + QStringLiteral("/kivano-ocr-") +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    SafeFile::makePrivateFolder(stagingFolder);
    return uniqueURL(stagingFolder, baseName, QStringLiteral("png"));
}

// Moves a file into `folder` under the first free name for `baseName`, never replacing one.
QString moveIn(const QString& file, const QString& folder, const QString& baseName)
{
    for (;;) {
        const QString target = uniqueURL(folder, baseName, QStringLiteral("png"));
        switch (SafeFile::moveNoReplace(file, target)) {
        case SafeFile::MoveResult::moved:
            return target;
        case SafeFile::MoveResult::targetExists:
            continue;
        case SafeFile::MoveResult::failed:
            return {};
        }
    }
}

double scaleOf(const ImageSource& source)
{
    const double dpi = source.info().dpi.value_or(72);
    return dpi > 0 ? dpi / 72 : 1;
}

} // namespace

void CaptureService::completeToolEnvironment(Environment& environment)
{
    if (!environment.recognizeImage)
        environment.recognizeImage = [](const QImage& image, double scale, TextRecognizer::Completion done) {
            TextRecognizer::recognize(image, scale, std::move(done));
        };
    if (!environment.recognizeFile)
        environment.recognizeFile = [](const QString& path, TextRecognizer::Completion done) {
            TextRecognizer::recognize(path, std::move(done));
        };
    if (!environment.showRecognized)
        environment.showRecognized = [](const QString& text) { ItemActions::shared().showRecognized(text); };
    if (environment.screencaptureTool.isEmpty())
        environment.screencaptureTool = QCoreApplication::applicationDirPath() + QStringLiteral("/kivano-screencapture");
    if (!environment.displayNumberUnderMouse)
        environment.displayNumberUnderMouse = displayNumberUnderMouse;
    if (!environment.setCaptureInProgress)
        environment.setCaptureInProgress = [](bool value) { StackController::shared().setCaptureInProgress(value); };
    if (!environment.wallpaperUnderPointer)
        environment.wallpaperUnderPointer = [](std::function<void(const QImage&)> done) {
            const std::optional<Screen> screen = Screens::underMouse();
            if (screen)
                WallpaperProvider::shared().image(*screen, std::move(done));
            else
                done({});
        };
}

std::optional<int> CaptureService::displayNumberUnderMouse()
{
    const std::optional<QPoint> pointer = Monitors::pointer();
    return Displays::placeUnder(Monitors::list(), pointer.value_or(QPoint(0, 0)));
}

void CaptureService::showRecognition(const TextRecognizer::Result& result)
{
    if (!result.engineAvailable) {
        environment_.toast(text("텍스트 인식 데이터(tesseract-ocr-kor, tesseract-ocr-eng)가 없습니다"), kWarning, 3);
        return;
    }
    environment_.showRecognized(result.text);
}

void CaptureService::runScreencapture(CaptureMode mode, const std::optional<QString>& sourceApp)
{
    if (isCapturing_)
        return;
    isCapturing_ = true;
    ToolRun run{mode, sourceApp};
    run.baseName = CaptureStore::fileDateText(environment_.now());
    run.output = outputFor(mode, services_.store.toolStagingDirectory(), run.baseName);
    run.arguments = ScreencaptureArguments::build(mode, services_.settings.playSound(),
                                                  environment_.displayNumberUnderMouse(), run.output);
    environment_.setCaptureInProgress(true);
    TelemetryNotice::shared().update();
    run.covered = services_.settings.hideDesktopIconsWhileCapturing() && environment_.desktopShowsIcons();
    const auto launch = [self = QPointer(this), run] {
        QTimer::singleShot(kToolDelayMs, self, [self, run] {
            if (self)
                self->launchScreencapture(run);
        });
    };
    if (run.covered)
        services_.cover.beginTemporary(std::nullopt, mode == CaptureMode::window, launch);
    else
        launch();
}

void CaptureService::launchScreencapture(const ToolRun& run)
{
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process, run](int status) {
        process->deleteLater();
        qCInfo(Log::capture()).noquote()
            << QStringLiteral("screencapture exited %1 args=%2").arg(status).arg(run.arguments.join(QLatin1Char(' ')));
        endScreencapture(run);
        finishScreencapture(run);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, run](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        endScreencapture(run);
        environment_.toast(text("캡처를 시작하지 못했습니다: %1").arg(process->errorString()), kWarning, 3);
    });
    process->start(environment_.screencaptureTool, run.arguments);
}

void CaptureService::endScreencapture(const ToolRun& run)
{
    if (run.covered)
        services_.cover.endTemporary(std::nullopt, run.mode == CaptureMode::window);
    isCapturing_ = false;
    environment_.setCaptureInProgress(false);
    TelemetryNotice::shared().update();
}

void CaptureService::finishScreencapture(const ToolRun& run)
{
    if (!QFile::exists(run.output))
        return;
    if (run.mode != CaptureMode::text) {
        ToolRun shot = run;
        if (run.mode == CaptureMode::window)
            shot.background = services_.settings.windowBackground();
        addToolShot(shot);
        return;
    }
    environment_.recognizeFile(run.output, [self = QPointer(this), path = run.output](const TextRecognizer::Result& r) {
        QFile::remove(path);
        if (self)
            self->showRecognition(r);
    });
}

void CaptureService::addToolShot(const ToolRun& run)
{
    // An unreadable file stays in the staging folder, which the next launch empties.
    if (!ImageSource::open(run.output)) {
        environment_.toast(text("캡처 파일을 읽지 못했습니다"), kWarning, 1.6);
        return;
    }
    if (run.background.kind != CaptureBackground::Kind::none) {
        environment_.wallpaperUnderPointer([self = QPointer(this), run](const QImage& wallpaper) {
            if (self)
                self->addWithBackground(run, wallpaper);
        });
        return;
    }
    const QString moved = moveIn(run.output, services_.store.capturesDirectory(), run.baseName);
    const std::optional<CaptureItem> item = moved.isEmpty() ? std::nullopt : services_.store.add(moved, run.sourceApp);
    if (item) {
        didCapture(*item);
        return;
    }
    if (!moved.isEmpty())
        SafeFile::moveNoReplace(moved, run.output);
    environment_.toast(text("캡처 파일을 읽지 못했습니다"), kWarning, 1.6);
}

void CaptureService::addWithBackground(const ToolRun& run, const QImage& wallpaper)
{
    const QString padded = reserveName(run.baseName).value_or(QString());
    QThreadPool::globalInstance()->start([self = QPointer(this), run, padded, wallpaper] {
        const std::optional<ImageSource> source = ImageSource::open(run.output);
        const QImage shot = source ? source->uprightImage() : QImage();
        const double scale = source ? scaleOf(*source) : 1;
        const std::optional<QImage> composed =
            shot.isNull() ? std::nullopt : BackgroundRenderer::compose(shot, run.background, scale, wallpaper);
        const bool written = composed && !padded.isEmpty() && PngWriter::write(*composed, padded, scale);
        QMetaObject::invokeMethod(
            qApp,
            [self, run, padded, written] {
                if (!self)
                    return;
                if (written) {
                    self->addPadded(run, padded);
                    return;
                }
                if (!padded.isEmpty())
                    QFile::remove(padded);
                ToolRun plain = run;
                plain.background = {};
                self->addToolShot(plain);
            },
            Qt::QueuedConnection);
    });
}

void CaptureService::addPadded(const ToolRun& run, const QString& padded)
{
    const std::optional<CaptureItem> item = services_.store.add(padded, run.sourceApp);
    if (!item) {
        QFile::remove(padded);
        environment_.toast(text("캡처 파일을 읽지 못했습니다"), kWarning, 1.6);
        return;
    }
    // The unpadded shot becomes the kept original and the background an edit the editor can
    // change or remove; both are in place before any event can open the editor.
    CaptureStore& store = services_.store;
    const QString original = store.sidecarURL(store.originalsDirectory(), *item, QStringLiteral("png"));
    const nlohmann::json document = {{"annotations", nlohmann::json::array()},
                                     {"background", run.background.toJson()}};
    if (SafeFile::moveNoReplace(run.output, original) != SafeFile::MoveResult::moved ||
        !SafeFile::atomicWrite(store.sidecarURL(store.annotationsDirectory(), *item, QStringLiteral("json")),
                               QByteArray::fromStdString(document.dump(2))))
        qCWarning(Log::capture()) << "window background could not be kept as an edit";
    didCapture(*item);
}

} // namespace kivano
