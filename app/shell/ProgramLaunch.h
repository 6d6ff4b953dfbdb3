#pragma once

#include "app/capture/CaptureService.h"

namespace kivano::ProcessEntry {

// The launch with the capture service made with `capture`: a test's program holds window shots
// with it.
int launch(int argc, char** argv, CaptureService::Environment capture);

} // namespace kivano::ProcessEntry
