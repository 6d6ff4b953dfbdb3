/*
 * Names the socket for a scheme inside the private temporary folder and checks that folder first.
 * An empty path means failure, already logged.
 */
#include "platform/ipc/InstanceSocket.h"

#include "platform/files/PrivateTemp.h"
#include "platform/log/Log.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivano::InstanceSocket {

bool isPrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    // lstat looks at the link itself, so a link to a folder is refused.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Mode 0750 leaves 050 under the mask and is tightened.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString path(const QString& scheme)
{
    const QString folder = PrivateTemp::folder();
    if (!isPrivateFolder(folder)) {
        qCWarning(Log::app).noquote() << "instance socket: folder is not private:" << folder;
        return {};
    }
    const QString socket = folder + QLatin1Char('/') + scheme + QStringLiteral(".sock");
    // An equal length is refused too, which leaves room for the terminating zero.
    if (QFile::encodeName(socket).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        qCWarning(Log::app).noquote() << "instance socket: path too long:" << socket;
        return {};
    }
    return socket;
}

} // namespace kivano::InstanceSocket
