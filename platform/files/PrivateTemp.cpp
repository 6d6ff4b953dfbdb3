#include "platform/files/PrivateTemp.h"

#include "platform/files/SafeFile.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

namespace kivano::PrivateTemp {

QString folder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString path = base + QStringLiteral("/kivano");
    SafeFile::makePrivateFolder(path);
    return path;
}

QString makeFolder(const QString& prefix, const QString& parent)
{
    const QString base = parent.isEmpty() ? folder() : parent;
    const QString path = base + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return {};
    return path;
}

} // namespace kivano::PrivateTemp
