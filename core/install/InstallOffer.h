#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivano {

// Where the running copy lives.
enum class InstallPlacement {
    applications, // in an Applications folder
    temporary,    // a read-only mount or a folder where archives are unpacked for a moment
    elsewhere,    // any other folder, such as Downloads
};

namespace InstallPlacements {
// `temporaryFolders` are the folders whose contents count as temporary (/tmp, /var/tmp, the
// runtime folder).
InstallPlacement of(const QString& bundlePath, bool isReadOnlyVolume, const QStringList& temporaryFolders);
// Only from an ordinary folder may the user ask not to be offered the move again.
inline bool allowsDontAsk(InstallPlacement placement)
{
    return placement == InstallPlacement::elsewhere;
}
} // namespace InstallPlacements

// The copy of the program found in the Applications folder, from its bundle information.
struct InstalledApp {
    std::optional<QString> bundleIdentifier;
    QString build;
    QString version;

    // Missing or non-string entries read as no identifier, build "0", version = build.
    static InstalledApp fromInfo(const QJsonObject& info);
    bool isOlder(const QString& runningBuild) const;
    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

// Why the program cannot move itself.
enum class MoveBlocker {
    notWritable, // the Applications folder, or the copy there, cannot be written by this user
    otherApp,    // the folder of that name belongs to another program
};

// The offer made at launch.
struct InstallOffer {
    enum class Kind { replace, openInstalled, moveWithFileManager, none, move };

    struct Inputs {
        bool isRelease = false;
        InstallPlacement placement = InstallPlacement::elsewhere;
        bool dontAsk = false;
        std::optional<QString> bundleIdentifier;
        QString build;
        std::optional<InstalledApp> installed;
        bool canWriteDestination = false;
    };

    Kind kind = Kind::none;
    // The copy in the folder, for `replace` and `openInstalled`.
    std::optional<InstalledApp> installed;
    // For `moveWithFileManager`.
    std::optional<MoveBlocker> blocker;

    static InstallOffer decide(const Inputs& inputs);
    friend bool operator==(const InstallOffer&, const InstallOffer&) = default;
};

} // namespace kivano
