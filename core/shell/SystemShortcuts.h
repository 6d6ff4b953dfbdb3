#pragma once

#include "core/shell/Hotkey.h"
#include "core/shell/KeyCombo.h"
#include "core/shell/SystemShortcutsBackend.h"

#include <QList>
#include <QString>
#include <functional>

namespace kivano {

// Takes over the desktop's screenshot shortcuts that clash with the program's registered hot
// keys: switches them off while the program runs, remembers them in the claim record (which
// survives a crash) and switches them back on once they no longer clash. Without a backend
// every operation does nothing and the lists are empty.
class SystemShortcuts {
public:
    // The identifiers of the screenshot shortcuts, in the order every operation visits them.
    static const QList<qint32>& screenshotIDs();

    struct Record {
        std::function<QList<qint32>()> read;
        // Writes the identifiers, sorted ascending; false when they did not reach the disk.
        std::function<bool(const QList<qint32>&)> write;
    };

    // What one claim did, for the log.
    struct Outcome {
        QList<qint32> off;
        QList<qint32> on;
        QList<qint32> failed;
        // The record could not be saved, so nothing was switched.
        bool recordNotSaved = false;

        bool changedAnything() const { return !off.isEmpty() || !on.isEmpty(); }
        QString summary() const;
    };

    SystemShortcuts(SystemShortcutsBackend* backend, Record record);

    bool hasBackend() const { return backend_ != nullptr; }

    Outcome claim(const QList<KeyCombo>& registered);
    // Every screenshot shortcut that is on goes off while a new hot key is recorded.
    Outcome claimAllForRecording();
    QList<Hotkey> claimedHotkeys();
    QList<Hotkey> screenshotHotkeys();
    QList<Hotkey> enabledSystemHotkeys();

    static Hotkey hotkey(const SystemShortcutsBackend::Value& value);
    static bool clashes(const KeyCombo& combo, const SystemShortcutsBackend::Value& value);

private:
    struct Entry {
        qint32 id = 0;
        SystemShortcutsBackend::Value value;
        bool isEnabled = false;
    };
    QList<Entry> entries();

    SystemShortcutsBackend* backend_;
    Record record_;
};

} // namespace kivano
