/*
 * Moves pictures left in the capture tool's staging folder into the captures folder and deletes
 * the entries there that are not whole images. It creates no records itself.
 */
#include "app/store/CaptureStore.h"

#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFileInfo>

namespace kivano {

void CaptureStore::moveInToolShots()
{
    const QString staging = toolStagingDirectory();
    const QStringList names =
        QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int moved = 0;
    for (const QString& name : names) {
        const QString path = staging + QLatin1Char('/') + name;
        const QFileInfo file(path);
        // isFile() follows links, so a link to a picture would pass without the separate link
        // test.
        if (!file.isFile() || file.isSymLink() || !isWholeImage(path)) {
            SafeRemove::removeTree(path);
            continue;
        }
        // An empty result means that the move failed; the picture is not deleted here, and the
        // loop goes on with the next one.
        if (moveToUniqueURL(path, capturesDirectory(), file.completeBaseName(), file.suffix()).isEmpty())
            qCWarning(Log::app) << "store: cannot take in a picture the capture tool left";
        else
            ++moved;
    }
    if (moved > 0)
        qCInfo(Log::app) << "store: took in" << moved << "pictures the capture tool left";
}

} // namespace kivano
