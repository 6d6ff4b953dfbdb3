/*
 * Turns an edit document into the new content of a capture file and keeps the document file in
 * step with it. The marks are drawn on the unedited base, the result is composed with the
 * background, and then two writes follow: document first, image second. If the image write fails,
 * the document's earlier state is put back from bytes read beforehand. Both writes go through the
 * replaceable Writers, while the paths come from the store.
 */
#include "app/editor/CaptureEditing.h"

#include "app/editor/AnnotationRenderer.h"
#include "app/store/CaptureStore.h"
#include "core/capture/BackgroundRenderer.h"
#include "platform/files/SafeCopy.h"
#include "platform/files/SafeFile.h"
#include "platform/files/SafeRemove.h"
#include "platform/imageio/ImageWriter.h"

#include <QFile>
#include <QFileInfo>

namespace kivano {

namespace {

// No capture comes near this; the cap only guards against a file that keeps growing.
constexpr qint64 kLargestCapture = qint64(1) << 40;

// What a file holds now, so it can be put back; none when there is no file, and an error when
// there is one that cannot be read.
struct Previous {
    bool readable = true;
    std::optional<QByteArray> bytes;
};

Previous previousBytes(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, std::nullopt};
    return {true, file.readAll()};
}

} // namespace

CaptureEditing::Writers CaptureEditing::Writers::system()
{
    return {[](const QString& path, const QByteArray& data) { return SafeFile::atomicWrite(path, data).has_value(); },
            [](const QImage& image, const QString& path, qint64 scale) { return ImageWriter::replaceEdited(image, path, scale); }};
}

CaptureEditing::CaptureEditing(CaptureStore& store, Writers writers)
    : store_(store)
    , writers_(std::move(writers))
{
}

QString CaptureEditing::originalPath(const CaptureItem& item) const
{
    return store_.files().originalImage(item.id);
}

QString CaptureEditing::documentPath(const CaptureItem& item) const
{
    return store_.files().editDocument(item.id);
}

std::optional<QString> CaptureEditing::preserveOriginal(const CaptureItem& item)
{
    const QString target = originalPath(item);
    if (QFileInfo::exists(target))
        return std::nullopt;
    // The copy takes the name only once complete, and never over a file that appeared meanwhile.
    QString error;
    const auto copied = SafeCopy::copyRegularFile(store_.files().fileURL(item), target, kLargestCapture, &error);
    // A failed copy still counts as success if the target exists by now, since another call may
    // have created it after the first check.
    if (copied == SafeCopy::Result::copied || QFileInfo::exists(target))
        return std::nullopt;
    return error.isEmpty() ? QObject::tr("파일을 복사하지 못했습니다") : error;
}

std::optional<QImage> CaptureEditing::composed(const EditDocument& document, const QImage& base, qint64 scale,
                                               const QImage& wallpaper) const
{
    QImage drawn = base;
    if (!document.annotations.isEmpty()) {
        // Without marks this step is skipped and the base goes straight to the background step.
        AnnotationRenderer renderer(base);
        const auto rendered = renderer.render(document.annotations);
        if (!rendered)
            return std::nullopt;
        drawn = *rendered;
    }
    return BackgroundRenderer::compose(drawn, document.background, double(scale), wallpaper);
}

bool CaptureEditing::apply(const EditDocument& document, const CaptureItem& item, const QImage& base,
                           const QImage& wallpaper)
{
    // Anything below 2, including zero and negative values, becomes 1; a scale of 3 stays 3.
    const qint64 scale = item.scale >= 2 ? item.scale : 1;
    const auto image = composed(document, base, scale, wallpaper);
    if (!image)
        return false;
    const QString documentFile = documentPath(item);
    // This must be read before the document is written, or there would be nothing to roll back to.
    const Previous previous = previousBytes(documentFile);
    const std::optional<QByteArray> bytes = document.encoded();
    // The tests run left to right, so a document that cannot be read back or encoded stops the
    // commit before either file is touched.
    if (!previous.readable || !bytes || !writers_.document(documentFile, *bytes))
        return false;
    if (!writers_.image(*image, store_.files().fileURL(item), scale)) {
        // If there was no document before, rolling back means removing the new one rather than
        // writing empty bytes.
        if (previous.bytes)
            writers_.document(documentFile, *previous.bytes);
        else
            SafeRemove::removeTree(documentFile);
        return false;
    }
    // The store hears of the change only after both writes have succeeded.
    store_.itemDidChangeImage(item.id);
    return true;
}

} // namespace kivano
