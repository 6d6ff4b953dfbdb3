#pragma once

#include "core/store/ClipboardContent.h"
#include "core/foundation/Expected.h"
#include "core/capture/ImageImport.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <optional>
#include <variant>

class QClipboard;
class QMimeData;

namespace kivano::Clipboard {

enum class InputError { unsupported, invalidImage };

struct Files {
    QList<QUrl> urls;
};
// Image data as offered, within the import limits; uprightPNG() makes the capture's file of it.
struct Image {
    QByteArray data;
};
// What a clipboard offer holds, in the order of preference.
using Input = std::variant<Files, Image, ClipboardContent>;
// An image over the import limits is refused as too large.
using ImageError = std::variant<InputError, ImageImport::Failure>;
using ReadError = std::variant<InputError, ClipboardContent::ContentError, ImageImport::Failure>;

// Files, else an image, else a web address, else plain text. An offer that a password manager
// marks as secret is never taken.
Expected<Input, ReadError> read(const QMimeData& offer);
// The local file URLs of an offer; empty when there are none.
QList<QUrl> fileURLs(const QMimeData& offer);
// The data of the offer's first image type, checked against the import limits by its header
// alone; none when the offer holds no image type. Cheap: nothing is decoded.
Expected<std::optional<QByteArray>, ImageError> imageData(const QMimeData& offer);
// Image data decoded, turned upright and encoded as PNG. Takes seconds on a large picture:
// run it off the GUI thread.
Expected<QByteArray, ImageError> uprightPNG(const QByteArray& data);

// The clipboard programs copy to and paste from (X11 CLIPBOARD).
QClipboard& general();
// File URLs, as file managers copy them.
void copyFiles(const QList<QUrl>& urls, QClipboard& clipboard = general());
// One image file: its URL and its bytes under their own image type (PNG when unknown).
void copyImageFile(const QUrl& url, const QByteArray& bytes, QClipboard& clipboard = general());
// Text as plain text; a link as plain text and as a URL. Whether the clipboard took it.
bool copyContent(const ClipboardContent& content, QClipboard& clipboard = general());

} // namespace kivano::Clipboard
