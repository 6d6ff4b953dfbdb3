#include "platform/vision/OpenMpLimit.h"

#include <cstdlib>
#include <unistd.h>

namespace kivano::OpenMpLimit {

void applyByRestart(char** argv)
{
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
}

} // namespace kivano::OpenMpLimit
