#include "platform/workspace/Trash.h"

#include "platform/log/Log.h"

#include <QFile>
#include <QFileInfo>

namespace kivano {

namespace {

class FreedesktopTrash final : public Trash {
public:
    bool moveToTrash(const QString& path) override
    {
        if (QFile::moveToTrash(path))
            return true;
        // Mounts without a usable trash folder refuse; a missing file is no news.
        if (QFileInfo(path).exists())
            qCWarning(Log::app) << "trash: cannot move a file to the trash on this file system";
        return false;
    }
};

} // namespace

Trash& Trash::system()
{
    static FreedesktopTrash trash;
    return trash;
}

} // namespace kivano
