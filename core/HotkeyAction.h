#pragma once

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
} // namespace HotkeyActions

} // namespace kivano
