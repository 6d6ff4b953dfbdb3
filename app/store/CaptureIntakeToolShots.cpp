/*
 * Sorts what the capture tool left in its staging folder: whole pictures move into the captures
 * folder without a record, so adoptUnindexedCaptures() must run afterwards to list them.
 */
#include "app/store/CaptureIntake.h"

#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFileInfo>

namespace kivano {

void CaptureIntake::moveInToolShots()
{
    const QString staging = files_.toolStagingDirectory();
    const QStringList names =
        QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int moved = 0;
    for (const QString& name : names) {
        const QString path = staging + QLatin1Char('/') + name;
        const QFileInfo file(path);
        // isFile() follows links, so only the isSymLink() test stops a link to a whole picture.
        if (!file.isFile() || file.isSymLink() || !isWholeImage(path)) {
            SafeRemove::removeTree(path);
            continue;
        }
        const QString taken = files_.moveInAsCapture(path, file.completeBaseName(), file.suffix());
        if (taken.isEmpty()) {
            qCWarning(Log::app) << "store: cannot take in a picture the capture tool left";
            continue;
        }
        // When this list is set the adoption reads it alone, so a picture missing here would get
        // no record.
        if (capturesLeftAtLaunch_)
            capturesLeftAtLaunch_->append(QFileInfo(taken).fileName());
        ++moved;
    }
    if (moved > 0)
        qCInfo(Log::app) << "store: took in" << moved << "pictures the capture tool left";
}

} // namespace kivano
