#pragma once

#include "core/shell/SystemShortcutsBackend.h"

#include <QString>
#include <memory>

namespace kivano {

// Screenshot shortcuts kept in a JSON file, read at every call and written atomically:
//   {"screenshot": {"30": {"keyCode": 21, "flags": 1179648, "enabled": true, "userEnabled": true}},
//    "symbolic": [{"keyCode": 21, "modifiers": 768, "enabled": true}]}
// It stands in for a desktop whose screenshot keys can be switched off and on again.
class SystemShortcutsFile final : public SystemShortcutsBackend {
public:
    explicit SystemShortcutsFile(QString path);

    // The file named by KIVANO_SYSTEM_SHORTCUTS_FILE; none without it.
    static std::unique_ptr<SystemShortcutsBackend> fromEnvironment();

    std::optional<Value> read(qint32 id) override;
    bool isEnabled(qint32 id) override;
    bool setEnabled(qint32 id, bool on) override;
    bool userWantsEnabled(qint32 id) override;
    QList<Hotkey> listEnabled() override;

private:
    QString path_;
};

} // namespace kivano
