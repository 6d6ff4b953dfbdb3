/*
 * Unpacks a gzip-compressed tar archive by running tar, and checks it on both sides of that:
 * member names before anything is written, the resulting tree afterwards. Names alone do not show
 * where links lead, so checkTree() walks the tree and judges each link by its target. The checks
 * on links and the tree give the offending path, unpack() gives an error text, and none means
 * success. The staging folder is not emptied here after a failure.
 */
#include "platform/update/UpdateArchive.h"

#include "platform/bundle/AppFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano::UpdateArchive {

namespace {

constexpr int kTarTimeoutMs = 10 * 60 * 1000;

// Runs tar with an argument list; its standard output, or the error.
std::optional<QByteArray> runTar(const QStringList& arguments, QString* error)
{
    QProcess tar;
    tar.setProgram(tarProgram);
    tar.setArguments(arguments);
    tar.start();
    if (!tar.waitForStarted() || !tar.waitForFinished(kTarTimeoutMs)) {
        *error = tar.errorString();
        // Killed only after the error text is taken, since ending the process this way sets a new
        // error. The wait lets it finish before the object goes.
        tar.kill();
        tar.waitForFinished();
        return std::nullopt;
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        *error = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return tar.readAllStandardOutput();
}

bool isSafeMemberName(const QByteArray& name)
{
    if (name.startsWith('/'))
        return false;
    // Compares whole steps: "a/../b" is refused, "a..b/c" is not. The empty name that follows the
    // listing's last newline passes.
    for (const QByteArray& step : name.split('/')) {
        if (step == "..")
            return false;
    }
    return true;
}

bool isInside(const QString& path, const QString& root)
{
    // The added slash keeps a sibling out: "/tmp/stage2" starts with "/tmp/stage" but does not lie
    // inside it.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

std::optional<QString> checkLink(const QString& path, const QString& root, const QString& canonicalRoot)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink() cuts a long target without an error, so a full buffer may hold only part of it
    // and is refused, as is an absolute target.
    if (n <= 0 || size_t(n) == sizeof buffer || buffer[0] == '/')
        return path;
    // Where the link points as written, and where it ends up once every link on the way is
    // followed, must both lie inside.
    const QString written = QFile::decodeName(QByteArray(buffer, n));
    // With root "/s", a link "/s/a/l" to "../b" comes to "/s/b" and passes; "../../b" comes to
    // "/b" and is refused.
    if (!isInside(QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + written), root))
        return path;
    const QFileInfo resolved(path);
    // A dangling link has no canonical path, so only the test above applies to it. The canonical
    // root is used because the root's own path may run through links.
    if (resolved.exists() && !isInside(resolved.canonicalFilePath(), canonicalRoot))
        return path;
    return std::nullopt;
}

} // namespace

std::optional<QString> checkTree(const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    // Hidden and System bring up dot files, dangling links and special files, which would
    // otherwise go unchecked. Linked folders are not entered, as FollowSymlinks is not set.
    QDirIterator it(cleanRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        // lstat() describes the link itself; stat() would follow it, and no link would reach
        // checkLink().
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return path;
        if (S_ISLNK(info.st_mode)) {
            if (const auto offender = checkLink(path, cleanRoot, canonicalRoot))
                return offender;
        } else if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            // Devices, pipes and sockets end up here.
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> unpack(const QString& archive, const QString& staging)
{
    QString error;
    const auto listing = runTar({QStringLiteral("-tzf"), archive}, &error);
    if (!listing)
        return error;
    for (const QByteArray& name : listing->split('\n')) {
        if (!isSafeMemberName(name))
            return QStringLiteral("unsafe member %1").arg(QString::fromLocal8Bit(name));
    }
    // The two options make the files belong to the running user and apply the umask to their
    // modes, even for root, for whom tar would otherwise restore both from the archive.
    if (!runTar({QStringLiteral("-xzf"), archive, QStringLiteral("--no-same-owner"),
                 QStringLiteral("--no-same-permissions"), QStringLiteral("-C"), staging},
                &error))
        return error;
    if (const auto offender = checkTree(staging))
        return QStringLiteral("unsafe file %1").arg(*offender);
    return std::nullopt;
}

bool holdsBuild(const QString& folder, const QString& identifier, const QString& build)
{
    const QJsonObject info = AppFolder::readInfo(folder);
    // A key missing from the info gives an undefined value, which equals no string, so it never
    // matches.
    return info.value(QLatin1String("CFBundleIdentifier")) == identifier
        && info.value(QLatin1String("CFBundleVersion")) == build;
}

} // namespace kivano::UpdateArchive
