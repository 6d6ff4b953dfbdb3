/*
 * Saves an image in two steps, write then move, and deletes the temporary file if either fails.
 */
#include "ShotFile.h"

#include "platform/files/SafeFile.h"
#include "platform/imageio/PngWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kivano::ShotFile {

Result write(const QImage& image, double scale, const QString& path)
{
    const QFileInfo target(path);
    // Staying in the target's directory keeps both names on one file system; the UUID keeps
    // simultaneous writes apart.
    const QString hidden = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                           QUuid::createUuid().toString(QUuid::Id128);
    if (!PngWriter::write(image, hidden, scale)) {
        QFile::remove(hidden);
        return Result::failed;
    }
    const auto moved = SafeFile::moveNoReplace(hidden, path);
    if (moved)
        return Result::written;
    QFile::remove(hidden);
    // An occupied path is reported separately from other failures.
    return moved.error() == std::errc::file_exists ? Result::targetExists : Result::failed;
}

} // namespace kivano::ShotFile
