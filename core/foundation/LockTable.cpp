/*
 * Finds which process holds a flock on a given file by scanning the kernel's lock listing line by
 * line. Lines that do not parse are skipped, and the first matching holder is returned, even if
 * several share the lock.
 */
#include "core/foundation/LockTable.h"

#include <QList>

namespace kivano::LockTable {

namespace {

struct FileId {
    quint32 major = 0;
    quint32 minor = 0;
    quint64 inode = 0;
};

// "08:01:1234567": device numbers in hexadecimal, the inode in decimal.
std::optional<FileId> parseFileId(const QByteArray& field)
{
    const QList<QByteArray> parts = field.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    bool inodeOk = false;
    // The bases matter: "10" as a device number means 16, while the same digits in the inode mean
    // 10.
    const FileId id{parts[0].toUInt(&majorOk, 16), parts[1].toUInt(&minorOk, 16), parts[2].toULongLong(&inodeOk, 10)};
    if (!majorOk || !minorOk || !inodeOk)
        return std::nullopt;
    return id;
}

} // namespace

std::optional<qint64> flockHolder(const QByteArray& procLocks, quint32 deviceMajor, quint32 deviceMinor,
                                  quint64 inode)
{
    for (const QByteArray& line : procLocks.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE <pid> <maj>:<min>:<inode> 0 EOF"
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const auto id = parseFileId(fields[5]);
        if (!id || id->major != deviceMajor || id->minor != deviceMinor || id->inode != inode)
            continue;
        bool pidOk = false;
        const qint64 pid = fields[4].toLongLong(&pidOk);
        // A pid of zero or below names no process, so the search goes on.
        if (pidOk && pid > 0)
            return pid;
    }
    return std::nullopt;
}

} // namespace kivano::LockTable
