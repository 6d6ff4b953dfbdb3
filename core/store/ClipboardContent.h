#pragma once

#include "core/foundation/Expected.h"

#include <QByteArray>
#include <QString>

namespace kivano {

// A piece of text or a web link taken from the clipboard, and its file forms: a UTF-8 ".txt"
// file, or a ".webloc" XML property list {"URL": address}.
class ClipboardContent {
public:
    enum class Kind { text, link };
    enum class ContentError { empty, tooLarge, invalidData };

    // The largest text, in UTF-8 bytes, accepted as a capture.
    static constexpr qint64 maximumBytes = 5 * 1024 * 1024;

    static ClipboardContent text(const QString& value) { return {Kind::text, value}; }
    static ClipboardContent link(const QString& value) { return {Kind::link, value}; }

    Kind kind() const { return kind_; }
    const QString& value() const { return value_; }
    QString fileExtension() const;

    // Text stays exactly as pasted; a web address becomes a link, trimmed.
    static Expected<ClipboardContent, ContentError> parse(const QString& string);
    // The file data; a link whose address XML cannot hold gives invalidData.
    Expected<QByteArray, ContentError> encoded() const;
    // Reads a value back from a capture file's data and extension.
    static Expected<ClipboardContent, ContentError> fromFile(const QByteArray& data, const QString& fileExtension);

    friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;

private:
    ClipboardContent(Kind kind, const QString& value) : kind_(kind), value_(value) {}

    Kind kind_;
    QString value_;
};

} // namespace kivano
