#pragma once

#include "platform/session/XServerQuestion.h"

#include <cstdint>
#include <optional>

namespace kivano {

// Whether the display is asleep, as the X server's power management says; none before the
// server's first answer. Without X or without power management in the server, it is awake.
class DisplayPower {
public:
    DisplayPower();

    std::optional<bool> isAsleep() { return question_.read(); }

    // Asleep means power management is on and the monitor is in any state but "on".
    static bool isAsleepState(bool enabled, uint16_t powerLevel);

private:
    XServerQuestion question_;
};

} // namespace kivano
