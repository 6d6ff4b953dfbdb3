#pragma once

#include "platform/session/XServerQuestion.h"

#include <cstdint>
#include <optional>

namespace kivano {

// Whether the X server's own screen saver has blanked the screen (on its timeout or on
// `xset s activate`); none before the server's first answer. Without X or without the screen
// saver extension, it is off.
class XScreenSaver {
public:
    XScreenSaver();

    std::optional<bool> isActive() { return question_.read(); }

    // The extension's state: off, on, cycling or disabled.
    static bool isActiveState(uint8_t state);

private:
    XServerQuestion question_;
};

} // namespace kivano
