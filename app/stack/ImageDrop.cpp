/*
 * Classifies a drag by what it offers and turns the drop into captures. payload() picks one of
 * three kinds without importing anything, and accept() later acts on the kind its caller kept.
 * Files go straight to openImages and image data goes to the store's intake. A promised file is
 * first received into a temporary folder, where a PromiseDrop counts deliveries, imports what came
 * and removes the folder.
 */
#include "app/stack/ImageDrop.h"

#include "app/services/ActiveScreen.h"
#include "app/services/FocusRestorer.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "platform/files/PrivateTemp.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/imageio/ImageSource.h"
#include "platform/log/Log.h"
#include "platform/pasteboard/Clipboard.h"
#include "platform/pasteboard/DirectSave.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>

namespace kivano {

namespace {

QString fileWord()
{
    return QCoreApplication::translate("ImageDrop", "파일");
}

bool isImageFile(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // Both the type found in the content and the file's suffix go into the decision; a file that
    // cannot be opened as an image counts as none.
    const auto source = ImageSource::open(path); // regular files only: never blocks on a FIFO
    return source && ImageImport::storedExtension(source->info().type, QFileInfo(path).suffix());
}

// Looks at the offered format names only, so no image data is fetched or decoded while the drag is
// still under way.
bool hasImageData(const QMimeData& offer)
{
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& format : offer.formats()) {
        if (format == QLatin1String("application/x-qt-image") || readable.contains(format.toLatin1()))
            return true;
    }
    return false;
}

// A proposed file decides by its name alone: no name or an unknown extension is taken, a known
// type only when it is an image.
bool promisesImage(const std::optional<QString>& proposedName)
{
    if (!proposedName)
        return true;
    const QString suffix = QFileInfo(*proposedName).suffix();
    if (suffix.isEmpty())
        return true;
    // "shot.png" maps to image/png and is taken, "notes.pdf" maps to a known type that is no image
    // and is refused.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(*proposedName);
    if (types.isEmpty() || types.first().isDefault())
        return true;
    return types.first().name().startsWith(QLatin1String("image/"));
}

void yieldFocusLater()
{
    // A zero timer runs once control is back in the event loop, after the current drop handler has
    // returned.
    QTimer::singleShot(0, [] { FocusRestorer::shared().yieldIfActiveWithoutWindows(); });
}

bool acceptImageData(const QMimeData& offer, ItemActions& actions, CaptureStore& store)
{
    // The store's callback may outlive the actions object, so it is held by a guarded pointer: the
    // failure is still logged, but shown only while the object exists.
    const auto failed = [actions = QPointer(&actions)](const QString& reason) {
        qCCritical(Log::capture).noquote() << "dropped image data could not be added:" << reason;
        if (actions)
            actions->showOpenFailures({ImageImport::Failure::unreadable}, 0);
    };
    const auto data = Clipboard::imageData(offer);
    // Two levels of result: an empty outer value means reading failed, which is reported and
    // counts as taken; an empty inner value means there was no image, so the drop is declined.
    if (!data) {
        failed(QStringLiteral("the image could not be read"));
        return true;
    }
    if (!*data)
        return false;
    ActiveScreen::shared().noteActiveScreen();
    store.intake().addPastedImage(**data, fileWord(), [failed](const auto& added) {
        if (!added)
            failed(QStringLiteral("the image could not be stored"));
    });
    return true;
}

void receivePromise(const QMimeData& offer, ItemActions& actions, CaptureStore& store)
{
    const QString parent = store.files().temporaryDirectory();
    // The parent folder must exist before the drop's own folder can be made in it; failure of
    // either step leaves the name empty.
    const QString folder = SafeFile::makePrivateFolder(parent) ? PrivateTemp::makeFolder(QStringLiteral("kivano-drop-"), parent)
                                                               : QString();
    if (folder.isEmpty()) {
        actions.showOpenFailures({ImageImport::Failure::storeFailed}, 0);
        return;
    }
    auto* drop = new PromiseDrop(actions, folder, 1, 1, 1, ImageDrop::kPromiseDeadlineMs, &actions);
    // Connected before the delivery below, because with one expected file delivered() or failed()
    // finishes at once and emits the signal. deleteLater keeps the object alive until those calls
    // have returned.
    QObject::connect(drop, &PromiseDrop::finishedImporting, drop, &QObject::deleteLater);
    const std::optional<QString> saved = DirectSave::receive(offer, folder, ImageImport::maxFileBytes);
    if (saved)
        drop->delivered(*saved);
    else
        drop->failed();
}

} // namespace

namespace ImageDrop {

std::optional<Payload> payload(const QMimeData& offer, bool fromInside, const std::optional<QString>& proposedName)
{
    if (fromInside)
        return std::nullopt;
    const QList<QUrl> files = Clipboard::fileURLs(offer);
    // File URLs settle the matter: when none of the probed files is an image, the drag is refused
    // even if it also offers image data.
    if (!files.isEmpty()) {
        // Of 25 files the first 20 are opened; an image at position 21 would not make the drag
        // acceptable.
        const auto probed = files.first(std::min<qsizetype>(files.size(), kProbedFiles));
        if (std::any_of(probed.begin(), probed.end(), isImageFile))
            return Payload::files;
        return std::nullopt;
    }
    if (DirectSave::isOffered(offer))
        return promisesImage(proposedName) ? std::optional(Payload::promise) : std::nullopt;
    if (hasImageData(offer))
        return Payload::imageData;
    return std::nullopt;
}

bool accept(const QMimeData& offer, Payload payload, ItemActions& actions, CaptureStore& store)
{
    yieldFocusLater();
    switch (payload) {
    case Payload::files:
        actions.openImages(Clipboard::fileURLs(offer), ImageImport::OpenRoute::drop, fileWord(), true);
        return true;
    case Payload::promise:
        receivePromise(offer, actions, store);
        return true;
    case Payload::imageData:
        return acceptImageData(offer, actions, store);
    }
    return false;
}

} // namespace ImageDrop

PromiseDrop::PromiseDrop(ItemActions& actions, QString folder, int total, int taken, int expected, int deadlineMs,
                         QObject* parent)
    : QObject(parent)
    , actions_(actions)
    , folder_(std::move(folder))
    , total_(total)
    , taken_(taken)
    , expected_(expected)
{
    // Bound to this object, so the deadline lapses if the drop is deleted earlier.
    QTimer::singleShot(deadlineMs, this, &PromiseDrop::finish);
}

void PromiseDrop::delivered(const QString& path)
{
    received_.append(QUrl::fromLocalFile(path));
    settleOne();
}

void PromiseDrop::failed()
{
    ++failed_;
    settleOne();
}

void PromiseDrop::settleOne()
{
    // With two files expected, the first outcome leaves 1 and the second reaches 0 and finishes; a
    // failure counts like a delivery.
    if (--expected_ <= 0)
        finish();
}

void PromiseDrop::finish()
{
    // The last delivery and the deadline can both lead here; whichever comes second must not
    // import again or touch the removed folder.
    if (finished_)
        return;
    finished_ = true;
    const QList<CaptureItem> opened = actions_.openImages(received_, ImageImport::OpenRoute::drop, fileWord(), false);
    // The received files may be the only ones on this machine: they go once their copies are.
    actions_.waitForStoredCopies();
    SafeRemove::removeTree(folder_);
    // Files that arrived but did not open are added to failed deliveries: 3 received, 2 opened and
    // 1 failed give (3 - 2) + 1 = 2.
    const int failures = int(received_.size() - opened.size()) + failed_;
    const int skipped = total_ - taken_;
    qCInfo(Log::capture).noquote() << QStringLiteral("open promised files: received=%1 failed=%2 skipped=%3")
                                          .arg(received_.size())
                                          .arg(failed_)
                                          .arg(skipped);
    actions_.showOpenFailures(QList<ImageImport::Failure>(failures, ImageImport::Failure::unreadable), skipped);
    emit finishedImporting();
}

} // namespace kivano
