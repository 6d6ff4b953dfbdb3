#pragma once

#include "core/install/LoginItem.h"
#include "platform/defaults/UserDefaults.h"

#include <QString>

namespace kivano {

// The program's one door to the desktop's login items: the XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<identifier>.desktop", whose Exec marks the launch with
// KIVANO_LAUNCHED_AS_LOGIN_ITEM=1. The status is read from the entry at every use.
class LoginItems {
public:
    // The record of `defaults` notes a registration by the program.
    explicit LoginItems(UserDefaults& defaults) : defaults_(defaults) {}
    static LoginItems& shared();

    // The entry's path for the running build.
    QString entryPath() const;
    // No entry, or one switched off → not registered; an Exec whose program is missing or not
    // executable → not found; otherwise enabled.
    LoginItemStatus status() const;
    // Writes or removes the entry. Registering notes in the record that the program did it.
    // A failure shows a toast; false then.
    bool set(bool on);
    // After a move: an entry, switched on, that starts the program at `from` starts the one at
    // `to` instead. False (logged) when it could not be rewritten.
    bool follow(const QString& from, const QString& to);

    // The settings' login switch: on while the entry is enabled; writing registers or
    // unregisters and announces a settings change so the switch shows the real status.
    bool opensAtLogin() const;
    void setOpensAtLogin(bool on);

    // The entry's text for the program at `executable`.
    static QByteArray entryText(const QString& name, const QString& executable);
    // The program an entry's Exec starts; none when it names none.
    static std::optional<QString> entryProgram(const QString& entryText);

private:
    UserDefaults& defaults_;
};

} // namespace kivano
