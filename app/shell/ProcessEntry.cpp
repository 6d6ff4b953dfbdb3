#include "app/shell/ProcessEntry.h"

#include "app/install/InstallMover.h"
#include "app/services/SecondLaunch.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ipc/InstanceMessage.h"
#include "platform/log/Log.h"
#include "platform/module/ProgramModule.h"
#include "platform/process/TerminationSignal.h"

#include <QDir>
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

QList<QUrl> handedItems(int argc, char** argv)
{
    return InstanceMessage::fromArguments(parse(argumentList(argc, argv)).items, QDir::currentPath()).items;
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
    const QList<QUrl> items = handedItems(argc, argv);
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

    // Only a copy that launches loads the program proper, and the libraries it needs.
    return ProgramModule::run(argc, argv).value_or(1);
}

} // namespace kivano::ProcessEntry
