/*
 * Works out the hot-key assignments from the settings hooks and the channel.
 */
#include "app/shell/SettingsHooks.h"

#include "core/shell/HotkeyAction.h"

namespace kivano {

HotkeyAssignments SettingsHooks::assignments() const
{
    return HotkeyActions::assignments(customHotkeys(), channel, hotkeyPreset());
}

} // namespace kivano
