/*
 * Restarts the program, or lets a downloaded update do it. The full now() first asks whether
 * anything is busy, then prefers a staged update, and otherwise starts a detached shell helper
 * before calling quit(). The helper polls this process's id and opens the executable once it has
 * gone, so old and new instance do not overlap.
 */
#include "app/shell/Relaunch.h"

#include "app/install/UpdateController.h"
#include "app/shell/AppDelegate.h"
#include "platform/log/Log.h"

#include <QCoreApplication>

namespace kivano::Relaunch {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

QString tr(const char* text)
{
    return QCoreApplication::translate("Relaunch", text);
}

// Whatever is busy refuses, with the reason; true when nothing is.
bool mayRelaunch(const Hooks& s)
{
    // Capture and recording are checked before the editors because asking an editor may close it:
    // a refusal here has closed nothing.
    if (s.capture.captureBusy()) {
        s.windows.toast(tr("캡처를 마친 뒤 다시 실행하세요"), kWarning, 3);
        return false;
    }
    if (s.recording.recordingPhase() != RecordingController::Phase::idle) {
        s.windows.toast(tr("녹화를 마치면 다시 실행할 수 있습니다."), kWarning, 3);
        return false;
    }
    // The trim editors are asked only once every annotation editor has closed.
    if (!s.quit.closeAnnotationEditors() || !s.quit.closeTrimEditors()) {
        s.windows.toast(tr("편집 창을 닫은 뒤 다시 실행하세요"), kWarning, 3);
        return false;
    }
    return true;
}

std::function<void()> stagedUpdate(const UpdateController* updates)
{
    if (!updates)
        return {};
    const auto notice = updates->notice();
    if (!notice || notice->kind != UpdateNotice::Kind::readyToInstall)
        return {};
    // An empty function, here as in the returns above, makes now() take the ordinary relaunch.
    return updates->installNow();
}

// Waits for $1 to end, giving up after about 30 seconds, then runs `exec`.
QString waitThen(const char* exec)
{
    // kill -0 sends no signal and only tests that the process exists. 150 sleeps of 0.2 s make the
    // 30 seconds; giving up exits before `exec`, so a program that stayed open is not started a
    // second time.
    return QStringLiteral("i=0\n"
                          "while /bin/kill -0 \"$1\" 2>/dev/null; do\n"
                          "  i=$((i + 1))\n"
                          "  [ \"$i\" -gt 150 ] && exit 0\n"
                          "  /bin/sleep 0.2\n"
                          "done\n")
        + QLatin1String(exec);
}

} // namespace

QString script()
{
    return waitThen("exec \"$2\" -- \"$3\"");
}

QStringList helperArguments(qint64 pid, const QString& executable, const QString& settingsURL)
{
    // sh -c takes the word after the script as $0, so the name must stay there: with pid 4242, $1
    // is 4242, $2 the executable and $3 the URL.
    return {QStringLiteral("-c"), script(), QStringLiteral("kivano-relaunch"), QString::number(pid), executable,
            settingsURL};
}

QStringList updateHelperArguments(qint64 pid, const QString& executable)
{
    return {QStringLiteral("-c"), waitThen("exec \"$2\""), QStringLiteral("kivano-relaunch"), QString::number(pid),
            executable};
}

void now(const Hooks& s, const UpdateController* updates, const std::function<void()>& quit)
{
    if (!mayRelaunch(s))
        return;
    if (const auto install = stagedUpdate(updates)) {
        qCInfo(Log::app) << "relaunch: installing the downloaded update; the updater relaunches the program";
        install();
        return;
    }
    const QString executable = QCoreApplication::applicationFilePath();
    // Started before quitting, so that a failure leaves the program running to show the toast.
    const auto error = s.quit.startDetached(
        QString::fromLatin1(kShell),
        helperArguments(QCoreApplication::applicationPid(), executable, s.settings.channel.settingsURL().toString()));
    if (error) {
        qCCritical(Log::app).noquote() << "relaunch: could not start helper:" << *error;
        s.windows.toast(tr("다시 실행하지 못했습니다. Kivano을 종료한 뒤 다시 여세요."), kWarning, 4);
        return;
    }
    qCInfo(Log::app).noquote() << "relaunch: quitting, helper waits to open" << executable;
    s.install.markRelaunching();
    quit();
}

void now()
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate)
        return;
    const ShellServices& s = delegate->services();
    // Filled by position, in the order of the fields of Hooks, which is not that of ShellServices.
    now({s.settings, s.capture, s.recording, s.windows, s.quit, s.install}, delegate->updates(),
        [delegate] { delegate->requestQuit(); });
}

} // namespace kivano::Relaunch
