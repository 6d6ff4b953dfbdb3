/*
 * Works out, without changing anything on disk, whether the running app folder should be offered a
 * move. currentOffer finds that folder and passes it to offerFor, which gathers the facts about
 * source and destination and leaves the choice to InstallOffer::decide. Nothing is cached:
 * hasOffer and offerAtLaunch each compute the offer afresh.
 */
#include "app/install/InstallMover.h"

#include "core/install/UpdateFeed.h"
#include "platform/bundle/AppFolder.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeFile.h"

#include <QDir>
#include <QFileInfo>

namespace kivano::InstallMover {

namespace {

// Writable for this user: the path itself when it exists, else the nearest folder above it.
bool isWritable(const QString& path)
{
    QString probe = path;
    // A missing ~/Applications is judged by the home folder, where it would be created. The walk
    // ends at "/" at the latest.
    while (!QFileInfo::exists(probe) && probe != QLatin1String("/"))
        probe = QFileInfo(probe).absolutePath();
    return FileSystem::isWritable(probe);
}

// Both paths lead to one folder, through links or not: the running copy is the installed one.
bool isSameFolder(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath() is empty for a missing path; without the first test two missing folders
    // would count as the same.
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

std::optional<QString> folderName(const QJsonObject& info, const QString& source)
{
    const QJsonValue name = info.value(QLatin1String("CFBundleName"));
    // A name that is present but unusable is refused below, not replaced by the folder's name.
    const QString chosen = name.isString() ? name.toString() : QFileInfo(source).fileName();
    if (!SafeFile::isPlainFileName(chosen) || chosen.startsWith(QLatin1Char('.')))
        return std::nullopt;
    return chosen;
}

QString applicationsFolder()
{
    return QDir::homePath() + QStringLiteral("/Applications");
}

std::optional<Current> offerFor(const QString& source, const QJsonObject& info, bool dontAsk)
{
    const auto name = folderName(info, source);
    if (!name)
        return std::nullopt;
    Current current;
    current.source = source;
    current.destination = applicationsFolder() + QLatin1Char('/') + *name;
    current.placement = AppFolder::placement(source);
    // Opening the installed copy would open this one again, and it would do the same.
    if (isSameFolder(source, current.destination))
        return current;
    std::optional<InstalledApp> installed;
    const bool exists = QFileInfo::exists(current.destination);
    if (exists)
        installed = InstalledApp::fromInfo(AppFolder::readInfo(current.destination));
    const QJsonValue identifier = info.value(QLatin1String("CFBundleIdentifier"));
    const QJsonValue build = info.value(QLatin1String("CFBundleVersion"));
    // Replacing needs rights on the folder and on an existing copy: a writable ~/Applications that
    // holds a read-only copy gives false. A build that is not a string counts as "0".
    current.offer = InstallOffer::decide({
        UpdateFeed::fromInfo(info).has_value(),
        current.placement,
        dontAsk,
        identifier.isString() ? std::optional(identifier.toString()) : std::nullopt,
        build.isString() ? build.toString() : QStringLiteral("0"),
        installed,
        isWritable(applicationsFolder()) && (!exists || isWritable(current.destination)),
    });
    return current;
}

std::optional<Current> currentOffer(bool dontAsk)
{
    const auto folder = AppFolder::running();
    if (!folder)
        return std::nullopt;
    return offerFor(*folder, AppFolder::runningInfo(), dontAsk);
}

bool hasOffer(const UserDefaults& defaults)
{
    const auto current = currentOffer(defaults.boolFor(dontAskKey));
    return current && current->offer.kind != InstallOffer::Kind::none;
}

} // namespace kivano::InstallMover
