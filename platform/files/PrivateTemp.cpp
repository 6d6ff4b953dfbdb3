/*
 * Chooses the base folder for temporaries and makes uniquely named folders in it. folder() decides
 * anew on each call, from the environment, and makeFolder() builds on it unless given a parent.
 */
#include "platform/files/PrivateTemp.h"

#include "platform/files/SafeFile.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

namespace kivano::PrivateTemp {

namespace {

const QString kName = QStringLiteral("/kivano");

} // namespace

QString folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = runtime.isEmpty() || !QFileInfo(runtime).isDir() ? cacheFolder() : runtime + kName;
    SafeFile::makePrivateFolder(path);
    return path;
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + kName;
}

QString makeFolder(const QString& prefix, const QString& parent)
{
    const QString base = parent.isEmpty() ? folder() : parent;
    const QString path = base + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir() makes one level only and fails on a taken name, so the parent must already exist and
    // an existing folder is not reused.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return {};
    return path;
}

} // namespace kivano::PrivateTemp
