#pragma once

#include <cstdint>
#include <optional>

namespace kivano {

// Whether the display is asleep, as the X server's power management says. Asked without
// waiting: a read gives the last answer and sends the next question, so a watcher that ticks
// twice a second never blocks. Without X, without power management in the server, or before the
// first answer, the display counts as awake.
class DisplayPower {
public:
    bool isAsleep();

    // Asleep means power management is on and the monitor is in any state but "on".
    static bool isAsleepState(bool enabled, uint16_t powerLevel);

private:
    bool extensionAsked_ = false;
    std::optional<unsigned int> pending_;
    bool asleep_ = false;
};

} // namespace kivano
