#include "app/shell/ProcessEntry.h"

#include "app/shell/AppDelegate.h"
#include "app/store/CaptureStore.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Settings.h"
#include "core/DesktopChannel.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/ipc/InstanceClient.h"
#include "platform/instance/InstanceLock.h"
#include "platform/ipc/InstanceSocket.h"
#include "platform/log/Log.h"
#include "platform/process/TerminationSignal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace kivano::ProcessEntry {

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

enum class Handoff { delivered, launch, failed };

constexpr int kPatienceMs = 2000;

// A running copy takes the items (or, with none, a request to reopen) and this process ends.
// A copy that holds the lock but does not answer yet (a panel of its launch is up) gets a
// moment; after that the launch goes on and the single-instance check tells the user.
Handoff handToRunningCopy(const QStringList& items)
{
    const std::optional<QString> identifier = Bundle::identifier();
    const QString socket = InstanceSocket::path(DesktopChannel(identifier).urlScheme());
    if (socket.isEmpty())
        return Handoff::launch;
    const InstanceMessage message = InstanceMessage::fromArguments(items, QDir::currentPath());
    const QString storeRoot = CaptureStore::rootDirectory(identifier);
    QDeadlineTimer patience(kPatienceMs);
    for (;;) {
        switch (InstanceClient::send(socket, message)) {
        case InstanceClient::Result::delivered:
            return Handoff::delivered;
        case InstanceClient::Result::failed:
            return Handoff::failed;
        case InstanceClient::Result::noReceiver:
            break;
        }
        if (!InstanceLock::holder(storeRoot) || patience.hasExpired())
            return Handoff::launch;
        QThread::msleep(100);
    }
}

} // namespace

Arguments parse(const QStringList& arguments)
{
    Arguments result;
    const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
    const QStringList options = separator < 0 ? arguments : arguments.first(separator);
    result.channelUiTest = options.contains(QStringLiteral("--channel-ui-test"));
    if (separator >= 0)
        result.items = arguments.sliced(separator + 1);
    return result;
}

int run(int argc, char** argv)
{
    // Before any thread: every thread inherits the mask, so only the signalfd sees SIGTERM.
    TerminationSignal::blockInThisThread();
    const Arguments arguments = parse(argumentList(argc, argv));
    if (arguments.channelUiTest) {
        std::fputs("channel-ui-test: DEBUG build required\n", stderr);
        return 1;
    }
    Log::install();
    switch (handToRunningCopy(arguments.items)) {
    case Handoff::delivered:
        return 0;
    case Handoff::failed:
        qCCritical(Log::app) << "another copy is running but did not take the request";
        return 1;
    case Handoff::launch:
        break;
    }

    // Items handed over are files and URLs, never options for Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::shortVersion());
    const Settings& settings = Settings::shared();
    LocalizationTable::install(settings.appLanguage().localizationFor(settings.systemLanguages()));
    AppDelegate delegate(ShellServices::standard(), HotKeyCenter::shared());
    if (!arguments.items.isEmpty())
        delegate.openURLs(InstanceMessage::fromArguments(arguments.items, QDir::currentPath()).items);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app.exec();
    return 0;
}

} // namespace kivano::ProcessEntry
