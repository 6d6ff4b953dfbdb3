#pragma once

#include <QRectF>
#include <QString>
#include <array>
#include <optional>

namespace kivano {

// The small values the settings store, each kept as its case name.

// The screen edge the stack hugs.
enum class StackEdge { right, left };
// The card size.
enum class ThumbnailSize { small, medium, large };
// The modifier pair of the numbered default hot keys.
enum class HotkeyPreset { standard, optionShift };
// The format of a new recording.
enum class RecordingFormat { mp4, gif };

template <typename E>
struct EnumCases;
template <>
struct EnumCases<StackEdge> {
    static constexpr std::array all = {StackEdge::right, StackEdge::left};
};
template <>
struct EnumCases<ThumbnailSize> {
    static constexpr std::array all = {ThumbnailSize::small, ThumbnailSize::medium, ThumbnailSize::large};
};
template <>
struct EnumCases<HotkeyPreset> {
    static constexpr std::array all = {HotkeyPreset::standard, HotkeyPreset::optionShift};
};
template <>
struct EnumCases<RecordingFormat> {
    static constexpr std::array all = {RecordingFormat::mp4, RecordingFormat::gif};
};

// Every case in declared order.
template <typename E>
constexpr const auto& allCases()
{
    return EnumCases<E>::all;
}

QString rawValue(StackEdge edge);
QString rawValue(ThumbnailSize size);
QString rawValue(HotkeyPreset preset);
QString rawValue(RecordingFormat format);

// The case whose name is exactly `text` (case-sensitive); none for any other text.
template <typename E>
std::optional<E> fromRawValue(const QString& text)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

// Translated titles for the settings window.
QString title(StackEdge edge);
QString title(ThumbnailSize size);
QString title(HotkeyPreset preset);

// The previous capture area: a display and a rectangle in points relative to the lower-left
// corner of that display's screen.
struct StoredSelection {
    quint32 displayID = 0;
    QRectF rect;

    friend bool operator==(const StoredSelection&, const StoredSelection&) = default;
};

} // namespace kivano
