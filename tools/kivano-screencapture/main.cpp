// kivano-screencapture [-x] [-i | -i -W | -i -s | -D <n>] <absolute path>
// Exit status: 0 written, 1 cancelled, 2 X or write failure (or no such display), 64 bad usage.
// Writes "picked" on its output once the shot is chosen; from then on SIGTERM no longer cancels it.
#include "CaptureTool.h"

#include "core/capture/ScreencaptureArguments.h"
#include "platform/process/TerminationSignal.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    // Read before Qt sees them: Qt would take some words for its own options.
    const std::optional<kivano::ScreencaptureArguments> arguments = kivano::ScreencaptureArguments::parse(words);
    if (!arguments) {
        std::fputs("usage: kivano-screencapture [-x] [-i | -i -W | -i -s | -D <n>] <absolute path>\n", stderr);
        return kivano::CaptureTool::kUsage;
    }
    kivano::TerminationSignal::blockInThisThread();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kivano::CaptureTool tool(*arguments);
    kivano::TerminationSignal termination;
    // Ends a run still waiting for the user; a picked shot is written all the same.
    QObject::connect(&termination, &kivano::TerminationSignal::received, &app, [&tool] {
        if (!tool.hasPicked())
            QCoreApplication::exit(kivano::CaptureTool::kCancelled);
    });
    return tool.run();
}
