/*
 * Provides the table of combinations that applications and desktops already use, together with the
 * stored names of those shortcuts. Two constant tables are merged into one hash on the first call
 * of keys(), and later calls return the same hash. The names are tied to the enum by position, so
 * the enum, kNames and the loop in allCases() have to change together.
 */
#include "core/shell/StandardShortcut.h"

namespace kivano::StandardShortcuts {

namespace {

using S = StandardShortcut;

// The same bits as HotkeyModifiers, combined by hand: 0x300 is command 0x100 plus shift 0x200, and
// 0xB00 adds option 0x800 to that.
constexpr quint32 kCommand = 0x100;
constexpr quint32 kCommandShift = 0x300;
constexpr quint32 kCommandOption = 0x900;
constexpr quint32 kCommandShiftOption = 0xB00;
constexpr quint32 kCommandControl = 0x1100;
constexpr quint32 kOption = 0x800;
constexpr quint32 kControl = 0x1000;
constexpr quint32 kNone = 0;

// Plain numbers let the tables be compile-time constants; buildKeys() makes the Hotkey values. The
// modifiers come first here, while the Hotkey constructor takes the key code first.
struct Entry {
    quint32 modifiers;
    quint32 keyCode;
    StandardShortcut shortcut;
};

// Ctrl+Y redo, F3, F5, F11, Alt+F4, Super+L and Ctrl+Alt+L, Alt+Home and Ctrl+L: what GNOME,
// KDE and Xfce applications and window managers use for the same commands. None of them
// collides with the common table.
constexpr Entry kLinuxKeys[] = {
    {kCommand, 16, S::redo},        {kNone, 99, S::findNext},       {kNone, 96, S::reload},
    {kNone, 103, S::fullScreen},    {kOption, 118, S::closeWindow}, {kControl, 37, S::lockScreen},
    {kCommandOption, 37, S::lockScreen}, {kOption, 115, S::homeFolder}, {kCommand, 37, S::goToFolder},
};

// Key codes are positions on the US layout as in KeyNames: 6 is Z, so command with 6 is undo. A
// shortcut may appear under several combinations, as reload does with and without shift, but a
// combination should appear once.
constexpr Entry kCommonKeys[] = {
    {kCommand, 6, S::undo},           {kCommand, 7, S::cut},         {kCommand, 8, S::copy},
    {kCommand, 9, S::paste},          {kCommand, 0, S::selectAll},   {kCommand, 1, S::save},
    {kCommand, 13, S::close},         {kCommand, 12, S::quit},       {kCommand, 45, S::new_},
    {kCommand, 31, S::open},          {kCommand, 35, S::print},      {kCommand, 3, S::find},
    {kCommand, 5, S::findNext},       {kCommand, 17, S::newTab},     {kCommand, 15, S::reload},
    {kCommand, 46, S::minimize},      {kCommand, 4, S::hide},        {kCommand, 43, S::settings},

    {kCommandShift, 6, S::redo},          {kCommandShift, 9, S::pasteAndMatchStyle},
    {kCommandShift, 1, S::saveAs},        {kCommandShift, 13, S::closeWindow},
    {kCommandShift, 17, S::reopenTab},    {kCommandShift, 15, S::reload},
    {kCommandShift, 45, S::newFolder},    {kCommandShift, 4, S::homeFolder},
    {kCommandShift, 5, S::goToFolder},    {kCommandShift, 0, S::applicationsFolder},
    {kCommandShift, 2, S::desktopFolder}, {kCommandShift, 31, S::documentsFolder},
    {kCommandShift, 37, S::downloadsFolder},

    {kCommandOption, 13, S::closeAll},    {kCommandOption, 46, S::minimizeAll},
    {kCommandOption, 4, S::hideOthers},   {kCommandOption, 53, S::forceQuit},
    {kCommandOption, 2, S::toggleDock},   {kCommandOption, 17, S::toolbar},
    {kCommandOption, 34, S::inspector},

    {kCommandShiftOption, 9, S::pasteAndMatchStyle}, {kCommandShiftOption, 1, S::saveAs},

    {kCommandControl, 3, S::fullScreen},  {kCommandControl, 12, S::lockScreen},
    {kCommandControl, 49, S::emoji},
};

// Inserting an existing key replaces its value, so an entry added to the Linux table would
// override a common one with the same combination.
QHash<Hotkey, StandardShortcut> buildKeys()
{
    QHash<Hotkey, StandardShortcut> keys;
    for (const Entry& entry : kCommonKeys)
        keys.insert(Hotkey(entry.keyCode, HotkeyModifiers{entry.modifiers}), entry.shortcut);
    for (const Entry& entry : kLinuxKeys)
        keys.insert(Hotkey(entry.keyCode, HotkeyModifiers{entry.modifiers}), entry.shortcut);
    return keys;
}

// In enum order, because name() uses the enum value as the index. The case new_ is stored as
// "new", since the bare word is reserved in C++.
const char* const kNames[] = {
    "undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "save", "saveAs",
    "close", "closeWindow", "closeAll", "quit", "new", "open", "print", "find", "findNext",
    "newTab", "reopenTab", "reload", "minimize", "minimizeAll", "hide", "hideOthers", "settings",
    "fullScreen", "lockScreen", "emoji", "forceQuit", "toggleDock", "toolbar", "inspector",
    "newFolder", "homeFolder", "goToFolder", "applicationsFolder", "desktopFolder",
    "documentsFolder", "downloadsFolder",
};

} // namespace

const QList<StandardShortcut>& allCases()
{
    static const QList<StandardShortcut> cases = [] {
        QList<StandardShortcut> list;
        // Relies on the cases being numbered from 0 without gaps and on downloadsFolder being the
        // last. A case added after it would be missing here and could not be found by fromName().
        for (int i = 0; i <= int(S::downloadsFolder); ++i)
            list.append(StandardShortcut(i));
        return list;
    }();
    return cases;
}

QString name(StandardShortcut shortcut)
{
    // The index is not range-checked, so the argument must be a declared case.
    return QString::fromLatin1(kNames[int(shortcut)]);
}

std::optional<StandardShortcut> fromName(const QString& name)
{
    // Tries the cases in order with an exact, case-sensitive comparison; an unknown or empty name
    // gives no value.
    for (StandardShortcut shortcut : allCases()) {
        // Qualified because the parameter `name` hides the function of the same name.
        if (StandardShortcuts::name(shortcut) == name)
            return shortcut;
    }
    return std::nullopt;
}

const QHash<Hotkey, StandardShortcut>& keys()
{
    // Initialised once even when several threads call first, and kept for the rest of the program,
    // so callers may hold the reference.
    static const QHash<Hotkey, StandardShortcut> table = buildKeys();
    return table;
}

} // namespace kivano::StandardShortcuts
