#include "platform/workspace/Trash.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <unistd.h>

namespace kivano {

namespace {

constexpr qint64 kMaxInfoBytes = 64 * 1024;

// Whether `pathInTrash` lies in the "files" folder of a freedesktop trash: the home trash, or a
// mount's ".Trash-<uid>" or ".Trash/<uid>".
bool isInATrash(const QString& pathInTrash)
{
    const QFileInfo item(pathInTrash);
    if (!item.isAbsolute() || item.absoluteDir().dirName() != QLatin1String("files"))
        return false;
    const QFileInfo root(QFileInfo(item.absolutePath()).absolutePath());
    const QString uid = QString::number(::getuid());
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    return QDir::cleanPath(root.absoluteFilePath()) == QDir::cleanPath(home) || root.fileName() == QStringLiteral(".Trash-") + uid
        || (root.fileName() == uid && QFileInfo(root.absolutePath()).fileName() == QLatin1String(".Trash"));
}

class FreedesktopTrash final : public Trash {
public:
    bool moveToTrash(const QString& path, const QString& restorePath) override
    {
        // Qt makes the home trash only inside an existing data folder; on a new account, where
        // there is none yet, it falls back to "files" and "info" below the current folder.
        SafeFile::makePrivateFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QString inTrash;
        if (QFile::moveToTrash(path, &inTrash)) {
            if (!isInATrash(inTrash)) {
                putBack(inTrash, path);
                return false;
            }
            if (restorePath != path)
                recordOrigin(inTrash, restorePath);
            return true;
        }
        // Mounts without a usable trash folder refuse; a missing file is no news.
        if (QFileInfo(path).exists())
            qCWarning(Log::app) << "trash: cannot move a file to the trash on this file system";
        return false;
    }

private:
    static QString infoFile(const QFileInfo& inTrash)
    {
        const QString trashRoot = QFileInfo(inTrash.absolutePath()).absolutePath();
        return trashRoot + QStringLiteral("/info/") + inTrash.fileName() + QStringLiteral(".trashinfo");
    }

    // Names `origin` as the place the item came from, in the percent-encoded form of the Trash's
    // restore information. The item stays in the Trash if this fails.
    static void recordOrigin(const QString& inTrash, const QString& origin)
    {
        const QString info = infoFile(QFileInfo(inTrash));
        const auto text = RegularFile::read(info, kMaxInfoBytes);
        QStringList lines = text ? QString::fromUtf8(*text).split(QLatin1Char('\n')) : QStringList();
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QLatin1String("Path=")); });
        if (line != lines.end()) {
            *line = QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(origin).absoluteFilePath(), "/"));
            if (SafeFile::atomicWrite(info, lines.join(QLatin1Char('\n')).toUtf8()))
                return;
        }
        qCWarning(Log::app).noquote() << "trash: the restore place of" << inTrash << "could not be set to" << origin;
    }

    // Qt reports success for a move into "files" below the working folder when the trash folder
    // cannot be made: the item goes back where it was.
    static void putBack(const QString& misplaced, const QString& path)
    {
        const QFileInfo item(misplaced);
        if (!SafeFile::moveNoReplace(item.absoluteFilePath(), path)) {
            qCCritical(Log::app).noquote() << "trash: no usable trash folder;" << path << "was left at" << item.absoluteFilePath();
            return;
        }
        QFile::remove(infoFile(item));
        qCWarning(Log::app) << "trash: no usable trash folder, nothing was moved";
    }
};

} // namespace

Trash& Trash::system()
{
    static FreedesktopTrash trash;
    return trash;
}

} // namespace kivano
