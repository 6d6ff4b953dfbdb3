/*
 * Works out which app folder an executable belongs to and reads what that folder tells about
 * itself. of() recognises the layout from a path, running() applies it to this process, and
 * runningInfo() lays the folder's update entries over the compiled-in information.
 */
#include "platform/bundle/AppFolder.h"

#include "core/install/UpdateFeed.h"
#include "platform/bundle/Bundle.h"
#include "platform/files/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <sys/statvfs.h>

namespace kivano::AppFolder {

std::optional<QString> of(const QString& executable)
{
    const QDir bin = QFileInfo(executable).absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return std::nullopt;
    const QString folder = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("..")));
    // A "bin" parent alone is not enough: /opt/kivano/bin/kivano gives /opt/kivano only if
    // Info.json lies there.
    if (!QFileInfo(folder + QLatin1Char('/') + infoFileName).isFile())
        return std::nullopt;
    return folder;
}

std::optional<QString> running()
{
    // Resolved once and kept for the life of the process, so a later move of the folder does not
    // change the answer.
    static const std::optional<QString> folder = of(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return folder;
}

QString executable(const QString& folder)
{
    return folder + QStringLiteral("/bin/kivano");
}

QJsonObject readInfo(const QString& folder)
{
    const auto data = RegularFile::read(folder + QLatin1Char('/') + infoFileName, kMaxInfoBytes);
    // A file over the limit is dropped whole, not parsed in part.
    if (!data || data->size() > kMaxInfoBytes)
        return {};
    return QJsonDocument::fromJson(*data).object();
}

QJsonObject runningInfo()
{
    QJsonObject info = Bundle::info();
    // The update entries come from the app folder only: a build-tree run has no feed.
    for (const QString& key : {UpdateFeed::urlKey, UpdateFeed::publicKeyKey})
        info.remove(key);
    const auto folder = running();
    if (!folder)
        return info;
    const QJsonObject onDisk = readInfo(*folder);
    // If the folder now holds another build than the one running, its update entries are not taken
    // over.
    for (const char* key : {"CFBundleIdentifier", "CFBundleVersion"}) {
        if (onDisk.value(QLatin1String(key)) != info.value(QLatin1String(key)))
            return info;
    }
    for (const QString& key : {UpdateFeed::urlKey, UpdateFeed::publicKeyKey}) {
        if (onDisk.contains(key))
            info.insert(key, onDisk.value(key));
    }
    return info;
}

bool isOnReadOnlyVolume(const QString& path)
{
    struct statvfs info {};
    // A failed statvfs counts as writable.
    return statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

QStringList temporaryFolders()
{
    QStringList folders = {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folders.append(runtime);
    return folders;
}

InstallPlacement placement(const QString& folder)
{
    return InstallPlacements::of(folder, isOnReadOnlyVolume(folder), temporaryFolders());
}

} // namespace kivano::AppFolder
