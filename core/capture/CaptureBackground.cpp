/*
 * Defines the background presets, their titles and their JSON form. A preset is stored as a bare
 * index and may be out of range, so reading accepts any int and lookups go through clampedPreset.
 * encoded and decoded wrap toJson and fromJson, and both directions share kindText, so the written
 * and recognised kinds cannot drift apart.
 */
#include "core/capture/CaptureBackground.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

namespace {

QString translated(const char* text)
{
    // The Korean source text is the lookup key and also the result when no translation is
    // installed.
    return QCoreApplication::translate("CaptureBackground", text);
}

std::optional<int> intOf(const json& value)
{
    // A number written as 1.0 is a float in JSON and is refused.
    if (!value.is_number_integer())
        return std::nullopt;
    // Unsigned values are tested first: 18446744073709551615 read as signed would become -1 and
    // pass the range check below.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(INT_MAX) ? std::optional<int>(int(value.get<std::uint64_t>()))
                                                                     : std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return int(number);
}

} // namespace

const QList<CaptureBackground::Gradient>& CaptureBackground::gradients()
{
    // Saved backgrounds refer to these by position, so inserting or reordering entries changes
    // what they show; the renderer also picks its wallpaper substitute by index.
    static const QList<Gradient> presets = {
        {QStringLiteral("선셋"), 0xFF8A5C, 0xFF3D6E},     {QStringLiteral("오션"), 0x36D1DC, 0x5B86E5},
        {QStringLiteral("바이올렛"), 0x8E2DE2, 0x4A00E0}, {QStringLiteral("민트"), 0x43E97B, 0x38F9D7},
        {QStringLiteral("클라우드"), 0xE6E9EF, 0xBAC1CC}, {QStringLiteral("미드나잇"), 0x2B2F36, 0x0F1115},
    };
    return presets;
}

const QList<CaptureBackground::Solid>& CaptureBackground::solids()
{
    // Positions are stored here too; new colours belong at the end.
    static const QList<Solid> presets = {
        {QStringLiteral("흰색"), 0xFFFFFF},
        {QStringLiteral("밝은 회색"), 0xF2F2F5},
        {QStringLiteral("검정"), 0x111111},
        {QStringLiteral("브랜드 주황"), 0xFF6B35},
    };
    return presets;
}

QStringList CaptureBackground::paddingTitles()
{
    return {translated("좁게"), translated("보통"), translated("넓게")};
}

QList<CaptureBackground> CaptureBackground::allChoices()
{
    QList<CaptureBackground> choices = {{Kind::none, 0, 1}, {Kind::wallpaper, 0, 1}};
    for (int i = 0; i < gradients().size(); ++i)
        choices.append({Kind::gradient, i, 1});
    for (int i = 0; i < solids().size(); ++i)
        choices.append({Kind::solid, i, 1});
    return choices;
}

QString CaptureBackground::kindText(Kind kind)
{
    // These texts are the stored form: changing one makes backgrounds saved with it unreadable.
    // They are not translated.
    switch (kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::wallpaper:
        return QStringLiteral("wallpaper");
    case Kind::gradient:
        return QStringLiteral("gradient");
    case Kind::solid:
        return QStringLiteral("solid");
    }
    return {};
}

int CaptureBackground::clampedPreset() const
{
    // A count of 1 forces index 0 for none and wallpaper. A preset of 9 becomes 5 for gradients
    // and 3 for solids; a negative one becomes 0.
    const qsizetype count = kind == Kind::gradient ? gradients().size() : kind == Kind::solid ? solids().size() : 1;
    return std::clamp(preset, 0, int(count) - 1);
}

QString CaptureBackground::title() const
{
    switch (kind) {
    case Kind::none:
        return translated("없음");
    case Kind::wallpaper:
        return translated("배경화면");
    case Kind::gradient:
        // The table is built once with untranslated names, so the name is translated on each call.
        return translated("그라데이션 · %1").arg(translated(gradients()[clampedPreset()].name.toUtf8().constData()));
    case Kind::solid:
        return translated("단색 · %1").arg(translated(solids()[clampedPreset()].name.toUtf8().constData()));
    }
    return {};
}

json CaptureBackground::toJson() const
{
    // Writes the raw preset and padding, not clamped ones, so an out-of-range value survives a
    // round trip.
    return json{{"kind", kindText(kind).toStdString()}, {"preset", preset}, {"padding", padding}};
}

std::optional<CaptureBackground> CaptureBackground::fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto kindIt = value.find("kind");
    const auto presetIt = value.find("preset");
    const auto paddingIt = value.find("padding");
    // Further keys are ignored, but each of these three must be there.
    if (kindIt == value.end() || presetIt == value.end() || paddingIt == value.end() || !kindIt->is_string())
        return std::nullopt;
    const auto preset = intOf(*presetIt);
    const auto padding = intOf(*paddingIt);
    if (!preset || !padding)
        return std::nullopt;
    for (Kind kind : {Kind::none, Kind::wallpaper, Kind::gradient, Kind::solid}) {
        // The match is exact, so an unknown or differently cased kind yields nothing rather than
        // none.
        if (kindText(kind).toStdString() == kindIt->get<std::string>())
            return CaptureBackground{kind, *preset, *padding};
    }
    return std::nullopt;
}

QByteArray CaptureBackground::encoded() const
{
    // The JSON type keeps object keys sorted, so equal backgrounds give equal bytes.
    return QByteArray::fromStdString(toJson().dump());
}

std::optional<CaptureBackground> CaptureBackground::decoded(const QByteArray& data)
{
    // With exceptions off, broken input parses to a discarded value; that is not an object, so
    // fromJson gives nothing.
    return fromJson(json::parse(data.constBegin(), data.constEnd(), nullptr, false));
}

} // namespace kivano
