/*
 * Makes a new capture from the subject of an image capture, in three stages. The environment's
 * callback delivers the cut-out, a pool worker encodes it as a PNG in a temporary folder, and the
 * continuation on this object's thread moves it to a reserved name and adds it to the store. A set
 * of ids in progress keeps one capture from being processed twice at once. While the object lives,
 * each run that starts ends in a single toast.
 */
#include "app/stack/ItemActions.h"

#include "app/store/CaptureStore.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace kivano {

namespace {

const QString kCutOutSymbol = QStringLiteral("person.and.background.dotted");
const QString kFailureSymbol = QStringLiteral("exclamationmark.triangle.fill");

QString text(const char* source)
{
    return QCoreApplication::translate("ItemActions", source);
}

// A new folder of its own for a cut-out being written, made exclusively in the store's temporary
// folder; empty when it cannot be made.
QString temporaryCutOutFolder(const CaptureStore& store)
{
    const QString parent = store.files().temporaryDirectory();
    return SafeFile::makePrivateFolder(parent) ? PrivateTemp::makeFolder(QStringLiteral("kivano-cutout-"), parent)
                                               : QString();
}

// The worker writes to this path and storeCutOut reads from it, so both must take it from here.
QString cutOutIn(const QString& folder)
{
    return folder + QStringLiteral("/cutout.png");
}

} // namespace

void ItemActions::removeBackground(const QUuid& id)
{
    const auto item = env_.store->item(id);
    if (!item || !item->isImage() || removingBackground_.contains(id))
        return;
    // From here on, each way out has to remove the id again, or this capture could not be
    // processed a second time while the object lives.
    removingBackground_.insert(id);
    // Scale and source are copied now because the capture may be gone from the store when the
    // completion runs.
    const qint64 scale = item->scale;
    const std::optional<QString> sourceApp = item->sourceApp;
    env_.removeBackground(filePath(*item), [self = QPointer(this), id, scale,
                                            sourceApp](const BackgroundRemover::Outcome& outcome) {
        if (!self)
            return;
        using Kind = BackgroundRemover::Outcome::Kind;
        if (outcome.kind != Kind::image) {
            self->removingBackground_.remove(id);
            if (outcome.kind == Kind::noSubject)
                self->env_.toast(text("피사체를 찾지 못했습니다"), kCutOutSymbol, 1.6);
            else
                self->env_.toast(text("배경을 제거하지 못했습니다"), kFailureSymbol, 3);
            return;
        }
        CaptureStore& store = *self->env_.store;
        const QString folder = temporaryCutOutFolder(store);
        // The name is taken at once, so a capture made meanwhile takes the next one.
        const QString destination =
            store.files().reserveCapture(QDateTime::currentDateTime(), QStringLiteral("png")).value_or(QString());
        // The worker checks both paths itself, so a missing folder or name arrives in the
        // continuation as written == false and takes the common failure path, which also cleans up
        // whichever of the two was made.
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [image = outcome.image, folder, destination, scale] {
                              return !folder.isEmpty() && !destination.isEmpty()
                                  && EditedImageEncoder::write(image, cutOutIn(folder), ImageImport::Types::png, scale);
                          })
            .then(self, [self, id, folder, destination, sourceApp](bool written) {
                self->removingBackground_.remove(id);
                self->storeCutOut(written, folder, destination, sourceApp);
            });
    });
}

void ItemActions::storeCutOut(bool written, const QString& folder, const QString& destination,
                              const std::optional<QString>& sourceApp)
{
    // The finished file has to leave the temporary folder before that folder is removed, since the
    // removal takes everything in it.
    const bool placed = written && SafeFile::replace(cutOutIn(folder), destination);
    if (!folder.isEmpty())
        SafeRemove::removeTree(folder);
    // When placing fails, `&&` keeps the store from being asked to add a file that holds no image.
    if (placed && env_.store->intake().add(destination, sourceApp)) {
        env_.toast(text("배경을 제거했습니다"), kCutOutSymbol, 1.6);
        return;
    }
    // Reached when writing, placing or adding failed. The reserved name goes in each case, so no
    // file is left in the store's folder without a capture.
    if (!destination.isEmpty())
        SafeRemove::removeTree(destination);
    qCCritical(Log::capture) << "background removal result could not be saved";
    env_.toast(text("배경을 제거하지 못했습니다"), kFailureSymbol, 3);
}

} // namespace kivano
