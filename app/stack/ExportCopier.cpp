/*
 * Copies capture files out, either a batch into one folder or a single file onto a chosen target.
 * saveCopies makes the folder first and then sends the entries one by one through copyInto, while
 * replaceWithCopy rules out two kinds of target before it copies. Both leave the bytes to SafeCopy
 * and differ in placement: noReplace for the batch, replace for the single file. Failures come
 * back as text in the outcome.
 */
#include "app/stack/ExportCopier.h"

#include "app/store/CaptureStore.h"
#include "core/foundation/SystemError.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeCopy.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <limits>

namespace kivano::ExportCopier {

namespace {

constexpr qint64 kNoSizeLimit = std::numeric_limits<qint64>::max() - 1;

std::optional<QString> makeFolder(const QString& folder)
{
    std::error_code error;
    // A folder that already exists is no error here, although create_directories then returns
    // false, so the error code decides and not the return value.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    return std::nullopt;
}

std::optional<QString> copyInto(const QString& source, const QString& folder)
{
    const QFileInfo info(source);
    const QString name = info.fileName();
    // Splits at the last dot: "a.tar.gz" gives "a.tar" and "gz", and a name without a dot gets an
    // empty extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString baseName = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
    QString error;
    // The copy is created exclusively: a name taken meanwhile fails instead of being overwritten.
    if (SafeCopy::copyRegularFile(source, uniqueURL(folder, baseName, ext), kNoSizeLimit, &error,
                                  AtomicFile::Placement::noReplace, AtomicFile::Sync::now, SafeFile::sharedFile())
        != SafeCopy::Result::copied)
        return error;
    return std::nullopt;
}

} // namespace

Outcome saveCopies(const QList<Entry>& entries, const QString& folder)
{
    Outcome outcome;
    outcome.error = makeFolder(folder);
    for (const Entry& entry : entries) {
        if (outcome.error)
            break;
        // One copy is finished before the next name is picked, so entries that share a file name
        // do not compete for it.
        outcome.error = copyInto(entry.path, folder);
        if (!outcome.error)
            outcome.saved.append(entry.id);
    }
    return outcome;
}

ReplaceOutcome replaceWithCopy(const QString& source, const QString& target)
{
    if (FileSystem::isSameFile(source, target))
        return {Replaced::sameFile, {}};
    const QFileInfo targetInfo(target);
    // isDir() follows links, so without the second test a link to a folder would be refused too.
    if (targetInfo.isDir() && !targetInfo.isSymLink())
        return {std::nullopt, SystemError{int(std::errc::is_a_directory)}.text()};
    QString error;
    // Replacing the chosen file is the point here (the user confirmed it); it happens only once
    // the copy is complete.
    if (SafeCopy::copyRegularFile(source, target, kNoSizeLimit, &error, AtomicFile::Placement::replace,
                                  AtomicFile::Sync::now, SafeFile::sharedFile())
        != SafeCopy::Result::copied)
        return {std::nullopt, error};
    return {Replaced::copied, {}};
}

} // namespace kivano::ExportCopier
