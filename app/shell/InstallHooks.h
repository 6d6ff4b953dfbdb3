#pragma once

#include <functional>
#include <memory>

namespace kivano {

class LoginItemPrompts;
class UpdateController;

// What the application shell asks of installation, the login item, updates and usage
// statistics. `standard()` wires the program's own around the prompts the shell owns.
struct InstallHooks {
    static InstallHooks standard(LoginItemPrompts& loginItemPrompts);

    // Notes whether the desktop started the program as a login item.
    std::function<void()> noteLoginItemLaunch;
    std::function<bool()> offerInstallMove;
    // Clears what interrupted installs and updates left in ~/Applications; under the lock only.
    std::function<void()> cleanUpStaleInstalls;
    std::function<void()> startTelemetry;
    std::function<void()> endTelemetry;
    std::function<std::shared_ptr<UpdateController>()> makeUpdates;
    // Shows the first-run panel or runs the welcome toast; true when the panel was shown.
    std::function<bool(const std::function<void()>& welcomeToast)> welcome;
    std::function<void(bool showedFirstRunWindow)> countLaunch;
    // Marks the next launch as a relaunch rather than one by the user.
    std::function<void()> markRelaunching;
};

} // namespace kivano
