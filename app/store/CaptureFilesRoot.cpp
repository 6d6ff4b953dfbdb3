#include "app/store/CaptureFiles.h"

#include "core/store/DesktopChannel.h"

#include <QStandardPaths>

namespace kivano {

// Apart from the store itself: a second launch finds the running copy by this folder before
// anything of the store is loaded.
QString CaptureFiles::rootDirectory(const std::optional<QString>& bundleIdentifier)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1Char('/') + DesktopChannel::captureFolder(bundleIdentifier);
}

} // namespace kivano
