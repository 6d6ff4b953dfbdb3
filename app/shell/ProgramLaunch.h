#pragma once

#include "app/capture/CaptureService.h"

namespace kivano::ProcessEntry {

// Where a test's program holds its work: window shots, through the capture service made with
// `capture`; items second launches hand over, until the quit.
struct Holds {
    CaptureService::Environment capture;
    bool handedOverItems = false;
};

int launch(int argc, char** argv, Holds holds);

} // namespace kivano::ProcessEntry
