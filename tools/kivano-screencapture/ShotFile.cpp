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
    const QString hidden = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                           QUuid::createUuid().toString(QUuid::Id128);
    if (!PngWriter::write(image, hidden, scale)) {
        QFile::remove(hidden);
        return Result::failed;
    }
    switch (SafeFile::moveNoReplace(hidden, path)) {
    case SafeFile::MoveResult::moved:
        return Result::written;
    case SafeFile::MoveResult::targetExists:
        QFile::remove(hidden);
        return Result::targetExists;
    case SafeFile::MoveResult::failed:
        break;
    }
    QFile::remove(hidden);
    return Result::failed;
}

} // namespace kivano::ShotFile
