#include "platform/vision/OpenMpLimit.h"

#include <omp.h>

namespace kivano::OpenMpLimit {

void holdThisThread()
{
    // No level of parallelism is active: every region, whatever threads it names, gets one.
    omp_set_max_active_levels(0);
}

} // namespace kivano::OpenMpLimit
