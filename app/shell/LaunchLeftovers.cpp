#include "app/shell/LaunchLeftovers.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/PrivateTemp.h"

#include <QStandardPaths>

namespace kivano::LaunchLeftovers {

QList<CaptureStore::TemporaryPlace> places()
{
    const QStringList recognition{QStringLiteral("kivano-ocr-")};
    QList<CaptureStore::TemporaryPlace> found{
        {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), {AtomicFile::temporaryPrefix}},
        {PrivateTemp::folder(), recognition},
    };
    if (PrivateTemp::cacheFolder() != PrivateTemp::folder())
        found.append({PrivateTemp::cacheFolder(), recognition});
    return found;
}

} // namespace kivano::LaunchLeftovers
