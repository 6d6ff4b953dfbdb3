/*
 * Converts hot-key actions to their stored names and back. The name table and the list behind
 * all() run parallel to the enum; name() indexes the table, and fromName and allNames walk the
 * list through name(), so the spelling lives in one place.
 */
#include "core/HotkeyAction.h"

namespace kivano::HotkeyActions {

namespace {
// Must keep the enum's order, because name() finds an entry by position.
const char* const kNames[] = {"captureArea",       "captureWindow",  "captureFullscreen", "captureText",
                              "history",           "restoreLast",    "capturePreviousArea", "selfTimer",
                              "scrollingCapture", "recordScreen",   "addClipboard"};
}

const std::array<HotkeyAction, 11>& all()
{
    static const std::array<HotkeyAction, 11> actions = {
        HotkeyAction::captureArea,       HotkeyAction::captureWindow,    HotkeyAction::captureFullscreen,
        HotkeyAction::captureText,       HotkeyAction::history,          HotkeyAction::restoreLast,
        HotkeyAction::capturePreviousArea, HotkeyAction::selfTimer,      HotkeyAction::scrollingCapture,
        HotkeyAction::recordScreen,      HotkeyAction::addClipboard,
    };
    return actions;
}

QString name(HotkeyAction action)
{
    // Enumerators start at 1: selfTimer is 8 and reads kNames[7]. A value outside 1 to 11 would
    // read past the table.
    return QString::fromLatin1(kNames[int(action) - 1]);
}

std::optional<HotkeyAction> fromName(const QString& name)
{
    for (HotkeyAction action : all()) {
        // Qualified because the parameter hides the function of the same name.
        if (HotkeyActions::name(action) == name)
            return action;
    }
    return std::nullopt;
}

QStringList allNames()
{
    QStringList names;
    for (HotkeyAction action : all())
        names.append(name(action));
    return names;
}

} // namespace kivano::HotkeyActions
