/*
 * Keeps the fixed data of each hot-key action in one table and answers lookups by action, name or
 * raw value from it. Default keys combine a table row with the chosen modifier preset, and
 * assignments() joins those defaults with the user's overrides. The table, the enum's raw values
 * and the list in all() have to stay in step.
 */
#include "core/shell/HotkeyAction.h"

#include <QCoreApplication>

namespace kivano::HotkeyActions {

namespace {

// keyCode is the default key in the stored key-code space; followsPreset tells whether its
// modifiers depend on the user's preset or are fixed to option and shift.
struct ActionInfo {
    const char* name;
    const char* title;
    quint32 keyCode;
    bool followsPreset;
};

// In raw-value order.
const ActionInfo kActions[] = {
    {"captureArea", QT_TRANSLATE_NOOP("HotkeyAction", "영역 캡처"), 21, true},
    {"captureWindow", QT_TRANSLATE_NOOP("HotkeyAction", "창 캡처"), 13, false},
    {"captureFullscreen", QT_TRANSLATE_NOOP("HotkeyAction", "전체 화면 캡처"), 20, true},
    {"captureText", QT_TRANSLATE_NOOP("HotkeyAction", "텍스트 인식 (OCR)"), 19, true},
    {"history", QT_TRANSLATE_NOOP("HotkeyAction", "기록"), 4, false},
    {"restoreLast", QT_TRANSLATE_NOOP("HotkeyAction", "마지막으로 닫은 항목 복원"), 6, false},
    {"capturePreviousArea", QT_TRANSLATE_NOOP("HotkeyAction", "이전 영역 다시 캡처"), 15, false},
    {"selfTimer", QT_TRANSLATE_NOOP("HotkeyAction", "셀프 타이머"), 17, false},
    {"scrollingCapture", QT_TRANSLATE_NOOP("HotkeyAction", "스크롤 캡처"), 1, false},
    {"recordScreen", QT_TRANSLATE_NOOP("HotkeyAction", "화면 녹화"), 23, true},
    {"addClipboard", QT_TRANSLATE_NOOP("HotkeyAction", "클립보드를 스택에 추가"), 9, false},
};

const ActionInfo& info(HotkeyAction action)
{
    // Raw values start at 1 and rows at 0, so raw value 1 reads the first row. The action must be
    // a declared one, as the index is used directly.
    return kActions[int(action) - 1];
}

} // namespace

const std::array<HotkeyAction, 11>& all()
{
    // Sets the order of allNames() and, through its size, the highest raw value that
    // fromRawValue() accepts. A new action has to be added here as well as in the table.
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
    return QString::fromLatin1(info(action).name);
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

std::optional<HotkeyAction> fromRawValue(quint32 rawValue)
{
    // With 11 actions, 0 and 12 are refused; the check is enough only while the raw values run
    // from 1 without gaps.
    if (rawValue < 1 || rawValue > all().size())
        return std::nullopt;
    return HotkeyAction(rawValue);
}

QString title(HotkeyAction action)
{
    return QCoreApplication::translate("HotkeyAction", info(action).title);
}

Hotkey defaultHotkey(HotkeyAction action, const std::optional<QString>& preset)
{
    const HotkeyModifiers optionShift = HotkeyModifiers::option | HotkeyModifiers::shift;
    const HotkeyModifiers commandShift = HotkeyModifiers::command | HotkeyModifiers::shift;
    const ActionInfo& entry = info(action);
    // These actions ignore the preset: captureWindow gets option and shift with key code 13 either
    // way.
    if (!entry.followsPreset)
        return Hotkey(entry.keyCode, optionShift);
    // An empty optional compares unequal to the text, so a missing or unknown preset means command
    // and shift. captureArea is then key code 21 with command and shift, and with "optionShift"
    // the same key with option and shift.
    return Hotkey(entry.keyCode, preset == QStringLiteral("optionShift") ? optionShift : commandShift);
}

HotkeyAssignments assignments(const CustomHotkeys& custom, DesktopChannel channel,
                              const std::optional<QString>& preset)
{
    QHash<QString, Hotkey> defaults;
    // On the dev channel the defaults stay empty, while the action names and the user's overrides
    // are still handed over.
    if (channel.value() != DesktopChannel::dev) {
        for (HotkeyAction action : all())
            defaults.insert(name(action), defaultHotkey(action, preset));
    }
    return HotkeyAssignments(allNames(), defaults, custom);
}

} // namespace kivano::HotkeyActions
