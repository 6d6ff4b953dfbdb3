#pragma once

#include "core/shell/SystemShortcuts.h"

#include <QMap>
#include <QSet>

namespace kivano::test {

// Screenshot shortcuts held in memory, with failures to inject: ids that do not read, ids that
// refuse to be switched on, and a claim record whose write fails.
class FakeSystemShortcuts final : public SystemShortcutsBackend {
public:
    struct Shortcut {
        Value value;
        bool enabled = true;
        bool userEnabled = true;
    };

    QMap<qint32, Shortcut> shortcuts;
    QSet<qint32> unreadable;
    QSet<qint32> refusesOn;
    QList<Hotkey> enabledList;
    QStringList switches; // "off 28", "on 30", in call order

    QList<qint32> record;
    bool recordWriteFails = false;
    int recordWrites = 0;

    std::optional<Value> read(qint32 id) override
    {
        if (unreadable.contains(id) || !shortcuts.contains(id))
            return std::nullopt;
        return shortcuts[id].value;
    }
    bool isEnabled(qint32 id) override { return shortcuts.value(id).enabled; }
    bool setEnabled(qint32 id, bool on) override
    {
        switches << QString("%1 %2").arg(on ? "on" : "off").arg(id);
        if (on && refusesOn.contains(id))
            return false;
        shortcuts[id].enabled = on;
        return true;
    }
    bool userWantsEnabled(qint32 id) override { return shortcuts.value(id).userEnabled; }
    QList<Hotkey> listEnabled() override { return enabledList; }

    SystemShortcuts::Record claimRecord()
    {
        return {[this] { return record; },
                [this](const QList<qint32>& ids) {
                    ++recordWrites;
                    record = ids;
                    return !recordWriteFails;
                }};
    }
};

} // namespace kivano::test
