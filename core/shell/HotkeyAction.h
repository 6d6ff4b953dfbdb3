#pragma once

#include "core/store/DesktopChannel.h"
#include "core/shell/HotkeyAssignments.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kivano {

// The eleven global hot-key actions; the raw values are their hot-key identifiers.
enum class HotkeyAction {
    captureArea = 1,
    captureWindow,
    captureFullscreen,
    captureText,
    history,
    restoreLast,
    capturePreviousArea,
    selfTimer,
    scrollingCapture,
    recordScreen,
    addClipboard,
};

namespace HotkeyActions {
// Every action in declared order.
const std::array<HotkeyAction, 11>& all();
// The stored case name ("captureArea").
QString name(HotkeyAction action);
std::optional<HotkeyAction> fromName(const QString& name);
QStringList allNames();
// 1 to 11 give the actions in declared order.
std::optional<HotkeyAction> fromRawValue(quint32 rawValue);
// The translated title ("영역 캡처").
QString title(HotkeyAction action);

// The default combination of an action for the stored "hotkeyPreset" text: "optionShift" puts
// the four number keys on option+shift, anything else on command+shift.
Hotkey defaultHotkey(HotkeyAction action, const std::optional<QString>& preset);
// The assignments of the current state: every action by priority, the channel's defaults
// (none on the development channel) and the user's overrides.
HotkeyAssignments assignments(const CustomHotkeys& custom, DesktopChannel channel,
                              const std::optional<QString>& preset);
} // namespace HotkeyActions

} // namespace kivano
