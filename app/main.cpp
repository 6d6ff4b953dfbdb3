#include "app/shell/ProcessEntry.h"
#include "platform/vision/OpenMpLimit.h"

int main(int argc, char** argv)
{
    kivano::OpenMpLimit::applyByRestart(argv);
    return kivano::ProcessEntry::run(argc, argv);
}
