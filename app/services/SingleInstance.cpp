#include "app/services/SingleInstance.h"

#include "app/store/CaptureFiles.h"
#include "app/services/FocusRestorer.h"
#include "app/services/SecondLaunch.h"
#include "core/store/DesktopChannel.h"
#include "platform/instance/InstanceLock.h"
#include "platform/log/Log.h"
#include "platform/process/TerminationSignal.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdlib>

namespace kivano::SingleInstance {

namespace {

std::unique_ptr<InstanceLock> heldLock;

QString translated(const char* text)
{
    return QCoreApplication::translate("SingleInstance", text);
}

// The running copy's executable; none when the holder is gone by now or is this process.
QString runningCopyPath(const QString& root)
{
    const auto pid = InstanceLock::holder(root);
    if (!pid || *pid == QCoreApplication::applicationPid())
        return {};
    return InstanceLock::executableOf(*pid);
}

std::unique_ptr<QMessageBox> makeAlert(QMessageBox::Icon icon, const QString& productName, const QString& text,
                                       const QString& informative)
{
    auto alert = std::make_unique<QMessageBox>(icon, productName, text, QMessageBox::Ok);
    alert->setInformativeText(informative);
    return alert;
}

// Modal like any alert, but a termination signal closes it: SIGTERM is blocked from the start
// of the process and would otherwise wait for a click.
void runAlert(QMessageBox& alert)
{
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &alert, &QMessageBox::reject);
    alert.exec();
}

// Hands the request to the copy holding the lock and ends this process; or, when that copy let go of
// the lock without ever listening (it was ending as this one started), takes the lock and returns it.
std::unique_ptr<InstanceLock> leaveToRunningCopy(const std::optional<QString>& bundleIdentifier, const QString& root,
                                                 const QList<QUrl>& request)
{
    qCInfo(Log::app) << "another Kivano holds the capture folder, exiting";
    switch (SecondLaunch::handOver(bundleIdentifier, request, SecondLaunch::Unanswered::waitForHolder)) {
    case SecondLaunch::Handoff::delivered:
        std::exit(0);
    case SecondLaunch::Handoff::failed:
        std::exit(1);
    case SecondLaunch::Handoff::launch:
        break;
    }
    if (std::unique_ptr<InstanceLock> lock = InstanceLock::acquire(root).lock) {
        qCInfo(Log::app) << "the other Kivano ended without listening, launching";
        return lock;
    }
    FocusRestorer::shared().rememberFrontmostApp();
    const QString productName = DesktopChannel(bundleIdentifier).productName();
    const auto alert = alreadyRunningAlert(productName, runningCopyPath(root));
    runAlert(*alert);
    FocusRestorer::shared().restore();
    std::exit(0);
}

} // namespace

std::unique_ptr<QMessageBox> alreadyRunningAlert(const QString& productName, const QString& runningCopy)
{
    QString informative = translated("같은 채널은 캡처 기록을 함께 쓰므로 한 번에 하나만 실행됩니다. "
                                     "실행 중인 %1 앱을 쓰거나, 그 앱을 종료한 뒤 다시 여세요.")
                              .arg(productName);
    if (!runningCopy.isEmpty())
        informative += QStringLiteral("\n\n") + translated("실행 중인 Kivano: %1").arg(runningCopy);
    return makeAlert(QMessageBox::Information, productName, translated("%1 이미 실행 중").arg(productName),
                     informative);
}

std::unique_ptr<QMessageBox> unavailableAlert(const QString& productName)
{
    return makeAlert(QMessageBox::Critical, productName, translated("%1 시작 실패").arg(productName),
                     translated("캡처 기록을 안전하게 잠그지 못했습니다. "
                                "저장 폴더에 접근할 수 있는지 확인한 뒤 다시 실행하세요."));
}

void claim(const std::optional<QString>& bundleIdentifier, const QList<QUrl>& request)
{
    const QString root = CaptureFiles::rootDirectory(bundleIdentifier);
    InstanceLock::Result result = InstanceLock::acquire(root);
    const QString productName = DesktopChannel(bundleIdentifier).productName();
    switch (result.status) {
    case InstanceLock::Status::acquired:
        heldLock = std::move(result.lock);
        return;
    case InstanceLock::Status::heldByAnother:
        heldLock = leaveToRunningCopy(bundleIdentifier, root, request);
        return;
    case InstanceLock::Status::unavailable:
        qCCritical(Log::app).noquote() << QStringLiteral("instance lock unavailable: errno=%1").arg(result.error);
        runAlert(*unavailableAlert(productName));
        std::exit(1);
    }
}

} // namespace kivano::SingleInstance
