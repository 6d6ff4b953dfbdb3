#include "app/shell/ProcessEntry.h"

#include "app/install/InstallMover.h"
#include "app/install/LoginItemPrompts.h"
#include "app/shell/AppDelegate.h"
#include "app/services/SecondLaunch.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Settings.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/ipc/InstanceMessage.h"
#include "platform/log/Log.h"
#include "platform/process/TerminationSignal.h"
#include "platform/windows/WindowManagerMessages.h"
#include "platform/x11/X11.h"

#include <QApplication>
#include <QDir>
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
    const QList<QUrl> items = InstanceMessage::fromArguments(arguments.items, QDir::currentPath()).items;
    // A copy with an install offer asks first; it hands over only when it stays where it is.
    const SecondLaunch::Handoff handoff = InstallMover::hasOffer(UserDefaults::standard())
                                              ? SecondLaunch::Handoff::launch
                                              : SecondLaunch::handOver(Bundle::identifier(), items,
                                                                      SecondLaunch::Unanswered::launch);
    switch (handoff) {
    case SecondLaunch::Handoff::delivered:
        return 0;
    case SecondLaunch::Handoff::failed:
        return 1;
    case SecondLaunch::Handoff::launch:
        break;
    }

    if (const auto problem = X11::displayProblem()) {
        std::fprintf(stderr, "%s %s\n", qPrintable(Bundle::name()), qPrintable(*problem));
        return 1;
    }

    // Items handed over are files and URLs, never options for Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::shortVersion());
    WindowManagerMessages::dropUnknownToQt();
    const Settings& settings = Settings::shared();
    LocalizationTable::install(settings.appLanguage().localizationFor(settings.systemLanguages()));
    LoginItemPrompts loginItemPrompts;
    AppDelegate delegate(ShellServices::standard(loginItemPrompts), HotKeyCenter::shared());
    if (!items.isEmpty())
        delegate.openURLs(items);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app.exec();
    return 0;
}

} // namespace kivano::ProcessEntry
