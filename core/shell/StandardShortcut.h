#pragma once

#include "core/shell/Hotkey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace kivano {

// Common application and desktop shortcuts that a global hot key would shadow while the
// program runs.
enum class StandardShortcut {
    undo, redo, cut, copy, paste, pasteAndMatchStyle, selectAll, save, saveAs, close, closeWindow,
    closeAll, quit, new_, open, print, find, findNext, newTab, reopenTab, reload, minimize,
    minimizeAll, hide, hideOthers, settings, fullScreen, lockScreen, emoji, forceQuit, toggleDock,
    toolbar, inspector, newFolder, homeFolder, goToFolder, applicationsFolder, desktopFolder,
    documentsFolder, downloadsFolder,
};

namespace StandardShortcuts {

// Every case, in declaration order.
const QList<StandardShortcut>& allCases();
// The case name ("pasteAndMatchStyle", "new").
QString name(StandardShortcut shortcut);
std::optional<StandardShortcut> fromName(const QString& name);

// The combinations of every shortcut, built once: the common ones in the stored modifier bits
// (command is Ctrl here, control is Super, option is Alt), plus the keys the Linux desktops give
// the same commands.
const QHash<Hotkey, StandardShortcut>& keys();

// The translated title the settings name a shortcut by ("붙여넣기").
QString title(StandardShortcut shortcut);

} // namespace StandardShortcuts

} // namespace kivano
