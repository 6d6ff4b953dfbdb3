/*
 * Converts the small settings enums to their stored names and to translated titles. The
 * fromRawValue template in the header finds a case by comparing text with these rawValue
 * overloads, so changing a string here makes values stored under the old one unreadable.
 */
#include "core/settings/SettingsValues.h"

#include <QCoreApplication>

namespace kivano {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

} // namespace

QString rawValue(StackEdge edge)
{
    // Any value other than left reads as "right"; a third edge would need its own branch, or it
    // would be stored under the wrong name.
    return edge == StackEdge::left ? QStringLiteral("left") : QStringLiteral("right");
}

QString rawValue(ThumbnailSize size)
{
    // No default label, so compilers can warn when a new size is not handled here.
    switch (size) {
    case ThumbnailSize::small:
        return QStringLiteral("small");
    case ThumbnailSize::medium:
        return QStringLiteral("medium");
    case ThumbnailSize::large:
        return QStringLiteral("large");
    }
    // Reached only by a value outside the enumerators, for example from a cast; the text is then
    // null.
    return {};
}

QString rawValue(HotkeyPreset preset)
{
    return preset == HotkeyPreset::optionShift ? QStringLiteral("optionShift") : QStringLiteral("standard");
}

QString rawValue(RecordingFormat format)
{
    return format == RecordingFormat::gif ? QStringLiteral("gif") : QStringLiteral("mp4");
}

QString title(StackEdge edge)
{
    return edge == StackEdge::left ? translated("왼쪽 아래") : translated("오른쪽 아래");
}

QString title(ThumbnailSize size)
{
    switch (size) {
    case ThumbnailSize::small:
        return translated("작게");
    case ThumbnailSize::medium:
        return translated("보통");
    case ThumbnailSize::large:
        return translated("크게");
    }
    return {};
}

// Linux labels: command is Ctrl and option is Alt here.
QString title(HotkeyPreset preset)
{
    return preset == HotkeyPreset::optionShift ? translated("Alt+Shift + 숫자") : translated("Ctrl+Shift + 숫자 (표준)");
}

} // namespace kivano
