#pragma once

#include "core/editor/EditDocument.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;
struct CaptureItem;

// Keeps a capture's unedited image once and applies an edit over it: the marks drawn on the
// unedited image, set on the background, written over the capture file, the document beside it.
class CaptureEditing {
public:
    // The two writes of a commit; tests put failing ones in.
    struct Writers {
        std::function<bool(const QString& path, const QByteArray& data)> document;
        std::function<bool(const QImage& image, const QString& path, qint64 scale)> image;
        static Writers system();
    };

    explicit CaptureEditing(CaptureStore& store, Writers writers = Writers::system());

    QString originalPath(const CaptureItem& item) const;
    QString documentPath(const CaptureItem& item) const;

    // Copies the capture file once into the originals folder (a temporary file moved into place
    // without replacing); none on success, else the reason.
    std::optional<QString> preserveOriginal(const CaptureItem& item);
    // True when the capture file now holds the edit. The document is written first and put back
    // as it was when the image cannot be written, so the two always agree.
    bool apply(const EditDocument& document, const CaptureItem& item, const QImage& base, const QImage& wallpaper);

private:
    std::optional<QImage> composed(const EditDocument& document, const QImage& base, qint64 scale,
                                   const QImage& wallpaper) const;

    CaptureStore& store_;
    Writers writers_;
};

} // namespace kivano
