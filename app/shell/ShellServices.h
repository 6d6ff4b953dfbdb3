#pragma once

#include "app/shell/CaptureHooks.h"
#include "app/shell/DesktopHooks.h"
#include "app/shell/InstallHooks.h"
#include "app/shell/QuitHooks.h"
#include "app/shell/RecordingHooks.h"
#include "app/shell/SettingsHooks.h"
#include "app/shell/StackHooks.h"
#include "app/shell/StoreHooks.h"
#include "app/shell/WindowHooks.h"

namespace kivano {

class BusyState;
class LoginItemPrompts;

// What the application shell asks of the other subsystems, one group each. `standard()` wires
// the program's own and reports their activities into `busy`; tests give their own functions,
// only in the groups they touch, to watch the shell call them.
struct ShellServices {
    static ShellServices standard(LoginItemPrompts& loginItemPrompts, BusyState& busy);

    SettingsHooks settings;
    CaptureHooks capture;
    RecordingHooks recording;
    StackHooks stack;
    StoreHooks store;
    InstallHooks install;
    DesktopHooks desktop;
    WindowHooks windows;
    QuitHooks quit;
};

} // namespace kivano
