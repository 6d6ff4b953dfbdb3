#pragma once

#include "core/shell/CustomHotkeys.h"
#include "core/shell/Hotkey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivano {

// One action that receives a combination after conflicts are settled.
struct HotkeyRegistration {
    QString action;
    Hotkey hotkey;
    friend bool operator==(const HotkeyRegistration&, const HotkeyRegistration&) = default;
};

// Every action's effective hot key from the defaults and the user's overrides. Overrides beat
// defaults; within each, the action earlier in `actions` keeps a shared combination and the
// later one is conflicted. Nothing is cached: each read resolves the current fields again.
class HotkeyAssignments {
public:
    HotkeyAssignments(QStringList actions, QHash<QString, Hotkey> defaults, CustomHotkeys custom);

    const QStringList& actions() const { return actions_; }
    const QHash<QString, Hotkey>& defaults() const { return defaults_; }
    const CustomHotkeys& custom() const { return custom_; }

    // The combination the action wants before conflicts are settled.
    std::optional<Hotkey> hotkey(const QString& action) const;
    QList<HotkeyRegistration> registrations() const;
    QStringList conflicted() const;
    std::optional<Hotkey> registeredHotkey(const QString& action) const;

    // Gives the combination to the action; an action that wanted it receives the action's
    // previous combination (or is switched off) and its name is returned.
    std::optional<QString> assign(const Hotkey& hotkey, const QString& action);
    void turnOff(const QString& action);
    void reset(const QString& action);
    void resetAll();

private:
    struct Resolution {
        QList<HotkeyRegistration> registrations;
        QStringList conflicted;
    };
    Resolution resolve() const;
    void store(const std::optional<Hotkey>& hotkey, const QString& action);

    QStringList actions_;
    QHash<QString, Hotkey> defaults_;
    CustomHotkeys custom_;
};

} // namespace kivano
