#pragma once

#include "core/shell/Hotkey.h"

#include <QList>
#include <optional>

namespace kivano {

// The desktop's own screenshot shortcuts, by the identifiers the program keeps in its claim
// record, and the list of the desktop's shortcuts that are switched on.
class SystemShortcutsBackend {
public:
    struct Value {
        quint16 keyCode = 0;
        // Modifier flags: shift 0x20000, control 0x40000, option 0x80000, command 0x100000.
        quint64 flags = 0;
    };

    virtual ~SystemShortcutsBackend() = default;

    // None when the shortcut cannot be read.
    virtual std::optional<Value> read(qint32 id) = 0;
    virtual bool isEnabled(qint32 id) = 0;
    // False when switching failed.
    virtual bool setEnabled(qint32 id, bool on) = 0;
    // Whether the user's own settings keep the shortcut on; yes when they say nothing.
    virtual bool userWantsEnabled(qint32 id) = 0;
    virtual QList<Hotkey> listEnabled() = 0;
};

} // namespace kivano
