#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

// The background a capture is set on: the fill of the padding around the image (none, the
// wallpaper, a gradient or a solid preset) and the padding size. Stored as JSON in the settings
// (preferred window background) and in edit documents.
struct CaptureBackground {
    enum class Kind { none, wallpaper, gradient, solid };

    struct Gradient {
        QString name;
        quint32 from; // 0xRRGGBB, sRGB
        quint32 to;
    };
    struct Solid {
        QString name;
        quint32 color; // 0xRRGGBB, sRGB
    };

    Kind kind = Kind::none;
    // Index into the gradient or solid presets; clamped by readers.
    int preset = 0;
    // 0 narrow, 1 normal, 2 wide; clamped when composing.
    int padding = 1;

    static const QList<Gradient>& gradients();
    static const QList<Solid>& solids();
    // Translated titles of the padding sizes, by index.
    static QStringList paddingTitles();
    // None, wallpaper, the gradients and the solids, all with normal padding.
    static QList<CaptureBackground> allChoices();

    static QString kindText(Kind kind);
    // The preset index clamped into the presets of the kind (0 for none and wallpaper).
    int clampedPreset() const;
    // The translated title shown in menus ("그라데이션 · 선셋").
    QString title() const;

    // The JSON object {"kind", "preset", "padding"}; reading needs all three with their types.
    nlohmann::json toJson() const;
    static std::optional<CaptureBackground> fromJson(const nlohmann::json& json);
    QByteArray encoded() const;
    static std::optional<CaptureBackground> decoded(const QByteArray& data);

    friend bool operator==(const CaptureBackground&, const CaptureBackground&) = default;
};

} // namespace kivano
