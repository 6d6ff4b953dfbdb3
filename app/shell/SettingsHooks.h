#pragma once

#include "core/shell/CustomHotkeys.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/store/DesktopChannel.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivano {

// What the application shell reads and writes of the settings, and the channel this copy runs
// as, which gives its URL scheme and its default keys.
struct SettingsHooks {
    DesktopChannel channel = DesktopChannel::stable;
    std::function<qint64()> historyDays;
    std::function<CustomHotkeys()> customHotkeys;
    std::function<std::optional<QString>()> hotkeyPreset;
    // The commands the user let run without asking again.
    std::function<QStringList()> allowedURLCommands;
    std::function<void(const QStringList&)> setAllowedURLCommands;

    // The assignments of the moment, read afresh from the settings.
    HotkeyAssignments assignments() const;
};

} // namespace kivano
