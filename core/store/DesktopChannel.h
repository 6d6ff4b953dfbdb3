#pragma once

#include "core/shell/CustomHotkeys.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kivano {

// The release channel of a build, derived from nothing but its bundle identifier.
class DesktopChannel {
public:
    enum Value { stable, beta, dev };

    constexpr DesktopChannel(Value value) : value_(value) {}
    // Exactly the beta or dev identifier picks those channels; anything else is stable.
    explicit DesktopChannel(const std::optional<QString>& bundleIdentifier);

    Value value() const { return value_; }
    QString bundleIdentifier() const;
    QString productName() const;
    QString urlScheme() const;
    QUrl settingsURL() const;
    // "stable", "beta" or "dev", as usage statistics report it.
    QString telemetryName() const;
    bool allowsUpdates() const { return value_ != dev; }
    bool startsWithGlobalHotkeys() const { return allowsUpdates(); }

    // The store folder's name inside the data folder: "Kivano" for the release identifier or
    // none, the identifier itself otherwise.
    static QString captureFolder(const std::optional<QString>& bundleIdentifier);
    bool acceptsCommandURL(const QUrl& url) const;
    // The hot-key overrides a fresh install starts with: every action off on dev, none elsewhere.
    CustomHotkeys initialHotkeys(const QStringList& actions) const;

    friend bool operator==(const DesktopChannel&, const DesktopChannel&) = default;

private:
    Value value_;
};

} // namespace kivano
