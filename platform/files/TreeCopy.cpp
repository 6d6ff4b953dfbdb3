#include "platform/files/TreeCopy.h"

#include "platform/files/SafeCopy.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano::TreeCopy {

namespace {

// Far above any file of a program; only a file that keeps growing meets it.
constexpr qint64 kMaxFileBytes = qint64(1) << 40;

bool fail(QString* error, const QString& path, int code)
{
    *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

bool copyEntry(const QString& from, const QString& to, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return fail(error, from, errno);
    const mode_t bits = info.st_mode & 07777;
    if (S_ISLNK(info.st_mode)) {
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(source.constData(), link.data(), link.size());
        if (length < 0)
            return fail(error, from, errno);
        link.truncate(length);
        return ::symlink(link.constData(), target.constData()) == 0 || fail(error, to, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(target.constData(), 0700) != 0)
            return fail(error, to, errno);
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            if (!copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error))
                return false;
        }
        return ::chmod(target.constData(), bits) == 0 || fail(error, to, errno);
    }
    if (!S_ISREG(info.st_mode))
        return fail(error, from, EINVAL);
    QString copyError;
    if (SafeCopy::copyRegularFile(from, to, kMaxFileBytes, &copyError) != SafeCopy::Result::copied) {
        *error = QStringLiteral("%1: %2").arg(from, copyError);
        return false;
    }
    return ::chmod(target.constData(), bits) == 0 || fail(error, to, errno);
}

} // namespace

bool copy(const QString& from, const QString& to, QString* error)
{
    return copyEntry(from, to, error);
}

} // namespace kivano::TreeCopy
