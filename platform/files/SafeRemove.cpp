#include "platform/files/SafeRemove.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace kivano::SafeRemove {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path); // a failure shows in the final check
    return 0;
}

} // namespace

Expected<void, SystemError> removeTree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // FTW_PHYS: links are reported, never followed; FTW_DEPTH: contents before their folder.
    ::nftw(native.constData(), removeEntry, 16, FTW_PHYS | FTW_DEPTH);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 && errno == ENOENT)
        return {};
    return unexpected(SystemError{errno});
}

} // namespace kivano::SafeRemove
