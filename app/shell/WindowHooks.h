#pragma once

#include "core/settings/SettingsSection.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace kivano {

// What the application shell asks of the program's windows: the history, the settings, the
// status menu, toasts, and the URL commands with their consent panel.
struct WindowHooks {
    std::function<void()> showHistory;
    // Shows the settings at a section; none keeps the current one.
    std::function<void(std::optional<SettingsSection>)> showSettings;
    std::function<void()> popUpStatusMenu;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    std::function<void(const QUrl&)> handleURL;
    // Shows the consent panel for a command; false when another one is open. The answer comes
    // later, once.
    std::function<bool(const QString& command, const QUrl&, std::function<void(bool allow, bool remember)>)>
        askConsent;
};

} // namespace kivano
