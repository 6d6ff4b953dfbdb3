// kivano-handover-parker: the program, launched as the launcher launches it, with every message a
// second launch hands over held until the quit takes it in. Each hold logs "instance socket:
// message held".
#include "app/shell/ProgramLaunch.h"
#include "platform/log/Log.h"
#include "platform/process/TerminationSignal.h"

using namespace kivano;

int main(int argc, char** argv)
{
    TerminationSignal::blockInThisThread();
    Log::install();
    return ProcessEntry::launch(argc, argv, {.handedOverItems = true});
}
