#pragma once

#include "core/shell/SystemShortcuts.h"

namespace kivano::ShortcutTakeover {

// The takeover of the running program: the backend KIVANO_SYSTEM_SHORTCUTS_FILE names, else
// none; its claim record in the settings.
SystemShortcuts& shared();

// The takeover's operations with their log lines.
void claim(SystemShortcuts& shortcuts, const QList<KeyCombo>& registered);
void claimAllForRecording(SystemShortcuts& shortcuts);

} // namespace kivano::ShortcutTakeover
