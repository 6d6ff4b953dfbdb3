#include "app/capture/CaptureService.h"

#include "app/capture/DesktopCover.h"
#include "app/install/TelemetryNotice.h"
#include "app/services/Settings.h"
#include "app/stack/ItemActions.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "core/capture/Displays.h"
#include "core/capture/ScreencaptureArguments.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"
#include "platform/process/ChildProcess.h"
#include "platform/screens/Monitors.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUuid>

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
    CaptureBackground background; // a window shot's, as the settings had it when the tool started
};

namespace {

// The desktop repaints under panels that were just hidden; the tool waits for that.
constexpr int kToolDelayMs = 120;
// The line the tool writes once the user has picked: from then on its shot is on its way.
const QByteArray kPickedLine = QByteArrayLiteral("picked\n");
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

} // namespace

void CaptureService::completeToolEnvironment(Environment& environment, MediaCalls& media)
{
    if (!environment.recognizeImage)
        environment.recognizeImage = [&media](const QImage& image, TextRecognizer::Completion done) {
            media.recognizeImage(image, std::move(done));
        };
    if (!environment.recognizeFile)
        environment.recognizeFile = [&media](const QString& path, TextRecognizer::Completion done) {
            media.recognizeFile(path, std::move(done));
        };
    if (!environment.showRecognized)
        environment.showRecognized = [](const QString& text) { ItemActions::shared().showRecognized(text); };
    if (environment.screencaptureTool.isEmpty())
        environment.screencaptureTool = QCoreApplication::applicationDirPath() + QStringLiteral("/kivano-screencapture");
    if (!environment.displayNumberUnderMouse)
        environment.displayNumberUnderMouse = displayNumberUnderMouse;
    if (!environment.setCaptureInProgress)
        environment.setCaptureInProgress = [](bool value) { StackController::shared().setCaptureInProgress(value); };
}

std::optional<int> CaptureService::displayNumberUnderMouse()
{
    const std::optional<QPoint> pointer = Monitors::pointer();
    return Displays::placeUnder(Monitors::list(), pointer.value_or(QPoint(0, 0)));
}

void CaptureService::showRecognition(const TextRecognizer::Result& result)
{
    if (const std::optional<QString> failure = ItemActions::recognitionFailure(result.engine)) {
        environment_.toast(*failure, kWarning, 3);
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
    run.baseName = CaptureFiles::fileDateText(environment_.now());
    run.output = outputFor(mode, services_.store.files().toolStagingDirectory(), run.baseName);
    run.arguments = ScreencaptureArguments::build(mode, services_.settings.playSound(),
                                                  environment_.displayNumberUnderMouse(), run.output);
    if (mode != CaptureMode::text) {
        if (mode == CaptureMode::window)
            run.background = services_.settings.windowBackground();
        ToolShotIntake::noteShot({run.output, run.baseName, sourceApp, run.background});
    }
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
    tool_ = process;
    toolPicked_ = false;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        while (process->canReadLine()) {
            if (process->readLine() == kPickedLine && !toolPicked_) {
                toolPicked_ = true;
                qCInfo(Log::capture()) << "screencapture: picked";
            }
        }
    });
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
        ToolShotIntake::dropNote(run.output);
        environment_.toast(text("캡처를 시작하지 못했습니다: %1").arg(process->errorString()), kWarning, 3);
    });
    // Ended with the program, so a quit during a pick never leaves the pointer grabbed.
    ChildProcess::tieToParent(*process);
    process->start(environment_.screencaptureTool, run.arguments);
}

bool CaptureService::waitForTool(QDeadlineTimer deadline)
{
    const auto ended = [this] { return !tool_ || tool_->state() == QProcess::NotRunning; };
    if (ended())
        return true;
    // A pick said just now may still be in the pipe. A tool still waiting for one has nothing to
    // hand over: it is ended at once and lets go of the pointer and keyboard. One that has picked
    // is waited for.
    tool_->waitForReadyRead(0);
    if (!ended() && !toolPicked_)
        tool_->terminate();
    // The finished signal comes within the wait, and hands the tool's file to the intake.
    if (ended() || tool_->waitForFinished(int(deadline.remainingTime())))
        return true;
    qCWarning(Log::capture()) << "quit: the screen-capture tool was still running";
    return false;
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
    if (!QFile::exists(run.output)) {
        ToolShotIntake::dropNote(run.output);
        return;
    }
    if (run.mode != CaptureMode::text) {
        intake_.take({run.output, run.baseName, run.sourceApp, run.background});
        return;
    }
    environment_.recognizeFile(run.output, [self = QPointer(this), path = run.output](const TextRecognizer::Result& r) {
        QFile::remove(path);
        if (self)
            self->showRecognition(r);
    });
}

} // namespace kivano
