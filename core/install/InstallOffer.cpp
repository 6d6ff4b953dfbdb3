/*
 * Decides what a launch offers about moving the program into the Applications folder. The
 * placement worked out from the bundle path and the installed copy read from its bundle
 * information meet in Inputs, and decide() returns at the first rule that applies. The path checks
 * compare text, so symbolic links are not resolved.
 */
#include "core/install/InstallOffer.h"

#include "core/install/BuildNumber.h"

#include <QDir>

namespace kivano {

namespace {

// `path` must already be cleaned. The slash is added before the prefix test so that "/tmp" holds
// "/tmp/a" but not "/tmpfiles"; a root of "/" already ends in one.
bool isInside(const QString& path, const QString& folder)
{
    // An empty folder would otherwise become the prefix "/" and hold every absolute path.
    if (folder.isEmpty())
        return false;
    const QString root = QDir::cleanPath(folder);
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

std::optional<QString> stringEntry(const QJsonObject& info, const char* key)
{
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

InstallPlacement InstallPlacements::of(const QString& bundlePath, bool isReadOnlyVolume, const QStringList& temporaryFolders)
{
    if (isReadOnlyVolume)
        return InstallPlacement::temporary;
    const QString path = QDir::cleanPath(bundlePath);
    if (std::any_of(temporaryFolders.cbegin(), temporaryFolders.cend(),
                    [&](const QString& folder) { return isInside(path, folder); }))
        return InstallPlacement::temporary;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Tested before the Applications check, as the temporary folders are, so a path with both
    // components counts as temporary.
    if (components.contains(QStringLiteral("AppTranslocation")))
        return InstallPlacement::temporary;
    if (components.contains(QStringLiteral("Applications"), Qt::CaseInsensitive))
        return InstallPlacement::applications;
    return InstallPlacement::elsewhere;
}

InstalledApp InstalledApp::fromInfo(const QJsonObject& info)
{
    InstalledApp app;
    // Filled before `version`, which falls back to it.
    app.build = stringEntry(info, "CFBundleVersion").value_or(QStringLiteral("0"));
    app.bundleIdentifier = stringEntry(info, "CFBundleIdentifier");
    app.version = stringEntry(info, "CFBundleShortVersionString").value_or(app.build);
    return app;
}

bool InstalledApp::isOlder(const QString& runningBuild) const
{
    return BuildNumber::isOlder(build, runningBuild);
}

InstallOffer InstallOffer::decide(const Inputs& in)
{
    // `dontAsk` counts only for `elsewhere`; from a temporary place the offer is made regardless.
    if (!in.isRelease || in.placement == InstallPlacement::applications
        || (in.placement == InstallPlacement::elsewhere && in.dontAsk))
        return {};
    if (in.installed) {
        // Two absent identifiers compare equal; an absent one differs from a present one.
        if (in.installed->bundleIdentifier != in.bundleIdentifier)
            return {Kind::moveWithFileManager, std::nullopt, MoveBlocker::otherApp};
        // Comes before the write check because opening the installed copy changes nothing in the
        // folder.
        if (!in.installed->isOlder(in.build))
            return {Kind::openInstalled, in.installed, std::nullopt};
        if (!in.canWriteDestination)
            return {Kind::moveWithFileManager, std::nullopt, MoveBlocker::notWritable};
        return {Kind::replace, in.installed, std::nullopt};
    }
    if (!in.canWriteDestination)
        return {Kind::moveWithFileManager, std::nullopt, MoveBlocker::notWritable};
    return {Kind::move, std::nullopt, std::nullopt};
}

} // namespace kivano
