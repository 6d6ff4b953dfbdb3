#pragma once

#include "app/capture/ToolShotIntake.h"

namespace kivano::WindowShotParking {

// For the end-to-end quit tests, which end the running program while a window shot is between
// the tool and the store. KIVANO_TEST_PARK_WINDOW_SHOT=compose holds each compose as it starts
// until the file named by KIVANO_TEST_PARK_GATE exists; =move leaves each composed shot for the
// quit drain to take in. Each logs "parked window shot at <stage>". Unset, nothing is held, and
// holds a test gave the environment itself are kept.
void install(ToolShotIntake::Environment& environment);

} // namespace kivano::WindowShotParking
