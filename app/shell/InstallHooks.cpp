/*
 * Fills the shell's table of install hooks with the program's own functions, none of which runs
 * until the shell calls its hook.
 */
#include "app/shell/InstallHooks.h"

#include "app/install/InstallMover.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/Telemetry.h"
#include "app/install/UpdateController.h"
#include "platform/defaults/UserDefaults.h"

namespace kivano {

InstallHooks InstallHooks::standard(LoginItemPrompts& loginItemPrompts)
{
    InstallHooks s;
    // This hook and the other lambdas that capture `loginItemPrompts` hold it by reference, so it
    // has to outlive the returned table and every copy of it.
    s.noteLoginItemLaunch = [&loginItemPrompts] { loginItemPrompts.noteLaunch(); };
    s.offerInstallMove = [] { return InstallMover::offerAtLaunch(UserDefaults::standard()); };
    s.cleanUpStaleInstalls = &InstallMover::cleanUpStaleAtLaunch;
    s.startTelemetry = [&loginItemPrompts] { Telemetry::start(loginItemPrompts); };
    s.endTelemetry = &Telemetry::end;
    s.makeUpdates = &UpdateController::make;
    s.welcome = [&loginItemPrompts](const std::function<void()>& toast) { return loginItemPrompts.welcome(toast); };
    s.countLaunch = [&loginItemPrompts](bool showedFirstRunWindow) { loginItemPrompts.countLaunch(showedFirstRunWindow); };
    s.markRelaunching = [&loginItemPrompts] { loginItemPrompts.markRelaunching(); };
    return s;
}

} // namespace kivano
