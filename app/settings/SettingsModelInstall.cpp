/*
 * Reads and writes the login-item switch and tells whether usage statistics may be sent.
 */
#include "app/settings/SettingsModel.h"

#include "app/install/LoginItems.h"
#include "app/install/TelemetrySession.h"

namespace kivano {

bool SettingsModel::opensAtLogin() const
{
    return env_.loginItems->opensAtLogin();
}

void SettingsModel::setOpensAtLogin(bool on)
{
    env_.loginItems->setOpensAtLogin(on);
    // Announced whether or not the change took, so the switch falls back to the real status.
    announceChange();
}

bool SettingsModel::sendsUsageStatistics() const
{
    TelemetrySession* session = env_.statisticsSession();
    return session != nullptr && session->queue().maySend();
}

} // namespace kivano
