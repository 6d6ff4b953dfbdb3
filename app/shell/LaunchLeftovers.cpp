#include "app/shell/LaunchLeftovers.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/PrivateTemp.h"

#include <QStandardPaths>

namespace kivano::LaunchLeftovers {

namespace {

// These folders are shared by every release channel: what another running copy wrote in the
// last ten minutes may still be in use.
constexpr std::chrono::seconds kSharedAge{600};

} // namespace

QList<CaptureIntake::TemporaryPlace> places()
{
    const QStringList recognition{QStringLiteral("kivano-ocr-")};
    QList<CaptureIntake::TemporaryPlace> found{
        {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), {AtomicFile::temporaryPrefix}, kSharedAge},
        {PrivateTemp::folder(), recognition, kSharedAge},
    };
    if (PrivateTemp::cacheFolder() != PrivateTemp::folder())
        found.append({PrivateTemp::cacheFolder(), recognition, kSharedAge});
    return found;
}

} // namespace kivano::LaunchLeftovers
