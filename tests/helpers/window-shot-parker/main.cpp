// kivano-window-shot-parker compose <gate file> | move: the program, launched as the launcher
// launches it, with every window shot held on its way to the store. "compose" holds each compose
// as it starts until the gate file exists; "move" leaves each composed shot for the quit drain to
// take in. Each hold logs "parked window shot at <stage>".
#include "app/capture/CaptureService.h"
#include "app/shell/ProgramLaunch.h"
#include "platform/log/Log.h"
#include "platform/process/TerminationSignal.h"

#include <QFileInfo>
#include <QThread>

using namespace kivano;

namespace {

void parked(const char* stage)
{
    qCInfo(Log::capture()).noquote() << "parked window shot at" << stage;
}

} // namespace

int main(int argc, char** argv)
{
    TerminationSignal::blockInThisThread();
    Log::install();
    const QString stage = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    CaptureService::Environment environment;
    // The tool of this build, which is not beside this program.
    environment.screencaptureTool = QStringLiteral(KIVANO_TEST_BINARY_DIR "/app/kivano-screencapture");
    if (stage == QStringLiteral("compose") && argc > 2) {
        environment.composingWindowShot = [gate = QString::fromLocal8Bit(argv[2])] {
            parked("compose");
            while (!QFileInfo::exists(gate))
                QThread::msleep(20);
        };
    } else if (stage == QStringLiteral("move")) {
        environment.holdsComposedWindowShot = [] {
            parked("move");
            return true;
        };
    } else {
        return 64;
    }
    return ProcessEntry::launch(1, argv, {.capture = std::move(environment)});
}
