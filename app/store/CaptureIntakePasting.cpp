#include "app/store/CaptureIntake.h"

#include "app/store/CaptureStore.h"
#include "platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMetaObject>

namespace kivano {

// A picture taken from the clipboard or a drop. Decoding and encoding a large one takes seconds:
// it runs on the queue that syncs opened images, so the wait before a quit covers both.
struct CaptureIntake::PastedImage {
    QByteArray data;
    std::optional<QString> sourceApp;
    AddDone done;
    Expected<QByteArray, Clipboard::ImageError> png = unexpected(Clipboard::InputError::invalidImage);
};

void CaptureIntake::addPastedImage(const QByteArray& data, const std::optional<QString>& sourceApp, AddDone done)
{
    auto paste = std::make_shared<PastedImage>(PastedImage{data, sourceApp, std::move(done)});
    pendingPastes_.append(paste);
    importQueue().async([this, paste] {
        paste->png = Clipboard::uprightPNG(paste->data);
        QMetaObject::invokeMethod(&store_, [this, paste] { finishPaste(paste); }, Qt::QueuedConnection);
    });
}

void CaptureIntake::finishPaste(const std::shared_ptr<PastedImage>& paste)
{
    // A wait may have settled it before its completion arrived.
    if (!pendingPastes_.removeOne(paste))
        return;
    if (!paste->png) {
        paste->done(std::visit([](auto error) { return Expected<CaptureItem, AddError>(unexpected(AddError(error))); },
                               paste->png.error()));
        return;
    }
    paste->done(addImageData(*paste->png, QStringLiteral("png"), paste->sourceApp));
}

void CaptureIntake::addFromPasteboard(const QMimeData& pasteboard, const AddDone& done)
{
    const auto input = Clipboard::read(pasteboard);
    if (!input)
        return done(std::visit([](auto error) -> Expected<CaptureItem, AddError> { return unexpected(AddError(error)); },
                               input.error()));
    const QString sourceApp = QCoreApplication::translate("CaptureStore", "클립보드");
    if (const auto* files = std::get_if<Clipboard::Files>(&*input))
        return done(addFiles(files->urls, sourceApp));
    if (const auto* image = std::get_if<Clipboard::Image>(&*input))
        return addPastedImage(image->data, sourceApp, done);
    done(addContent(std::get<ClipboardContent>(*input), sourceApp));
}

} // namespace kivano
