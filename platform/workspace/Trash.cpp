#include "platform/workspace/Trash.h"

#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace kivano {

namespace {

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
    bool moveToTrash(const QString& path) override
    {
        QString inTrash;
        if (QFile::moveToTrash(path, &inTrash)) {
            if (isInATrash(inTrash))
                return true;
            putBack(inTrash, path);
            return false;
        }
        // Mounts without a usable trash folder refuse; a missing file is no news.
        if (QFileInfo(path).exists())
            qCWarning(Log::app) << "trash: cannot move a file to the trash on this file system";
        return false;
    }

private:
    // Qt reports success for a move into "files" below the working folder when the trash folder
    // cannot be made: the item goes back where it was.
    static void putBack(const QString& misplaced, const QString& path)
    {
        const QFileInfo item(misplaced);
        if (SafeFile::moveNoReplace(item.absoluteFilePath(), path) != SafeFile::MoveResult::moved) {
            qCCritical(Log::app).noquote() << "trash: no usable trash folder;" << path << "was left at" << item.absoluteFilePath();
            return;
        }
        const QString trashRoot = QFileInfo(item.absolutePath()).absolutePath();
        QFile::remove(trashRoot + QStringLiteral("/info/") + item.fileName() + QStringLiteral(".trashinfo"));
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
