/*
 * Sorts pasted text into plain text or a web link and converts both to and from file data. parse()
 * takes clipboard input, encoded() writes the file form, and fromFile() reads it back by
 * extension. Links read from a file pass the same address check and size limit as pasted ones.
 * Failures come back as error values.
 */
#include "core/store/ClipboardContent.h"

#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kivano {

namespace {

qint64 utf8Length(const QString& string)
{
    // Counts the bytes without building the encoded copy. A Hangul syllable takes three, and a
    // surrogate pair is one character of four bytes.
    qint64 bytes = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const char16_t c = string.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < string.size() && string.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            // Skips the low half, which the four bytes already cover.
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

bool isWebAddress(const QString& text)
{
    // Whitespace anywhere refuses the text, so parse() trims first and a sentence containing an
    // address stays text.
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool isXmlCharacter(char32_t c)
{
    // The characters XML 1.0 allows: of the control characters below 0x20 just tab, line feed and
    // carriage return, and no surrogates, 0xFFFE or 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The single "URL" string of a web-location property list; entities and internal DTD
// declarations are refused, so nothing in the file is expanded or fetched.
std::optional<QString> webLocationURL(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    // Names of the open elements, outermost first; its size is the nesting depth.
    QStringList path;
    QString key;
    QString text;
    std::optional<QString> url;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // A plain document type passes, since encoded() writes one itself.
            if (!xml.entityDeclarations().isEmpty())
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            path.append(xml.name().toString());
            // Depth 1 must be plist, depth 2 dict and depth 3 key or string; anything deeper is
            // refused.
            const QString expected[] = {"plist", "dict"};
            if (path.size() <= 2 && path.last() != expected[path.size() - 1])
                return std::nullopt;
            if (path.size() == 3 && path.last() != "key" && path.last() != "string")
                return std::nullopt;
            if (path.size() > 3)
                return std::nullopt;
            // Drops the whitespace between elements, so the text holds just what follows the
            // latest start tag.
            text.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one element's text in several pieces, so they are joined.
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (path.size() == 3 && path.last() == "key") {
                key = text;
            } else if (path.size() == 3) {
                // A string belongs to the key before it, and clearing the key stops it from naming
                // a second string. Other keys are ignored, and a repeated "URL" keeps its last
                // value.
                if (key == "URL")
                    url = text;
                key.clear();
            }
            path.removeLast();
            break;
        default:
            break;
        }
    }
    // Malformed or truncated XML also ends the loop, so an address found before the error is
    // discarded.
    if (xml.hasError())
        return std::nullopt;
    return url;
}

} // namespace

QString ClipboardContent::fileExtension() const
{
    return kind_ == Kind::link ? QStringLiteral("webloc") : QStringLiteral("txt");
}

Expected<ClipboardContent, ClipboardContent::ContentError> ClipboardContent::parse(const QString& string)
{
    // The limit applies to the untrimmed input, so an oversized run of blanks is tooLarge, not
    // empty.
    if (utf8Length(string) > maximumBytes)
        return unexpected(ContentError::tooLarge);
    const QString trimmed = string.trimmed();
    if (trimmed.isEmpty())
        return unexpected(ContentError::empty);
    if (isWebAddress(trimmed))
        return link(trimmed);
    return text(string);
}

Expected<QByteArray, ClipboardContent::ContentError> ClipboardContent::encoded() const
{
    if (kind_ == Kind::text)
        return value_.toUtf8();
    // link() accepts any string, so the address is checked here before it goes into XML.
    for (char32_t c : value_.toUcs4()) {
        if (!isXmlCharacter(c))
            return unexpected(ContentError::invalidData);
    }
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, one per level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement("plist");
    xml.writeAttribute("version", "1.0");
    xml.writeStartElement("dict");
    xml.writeTextElement("key", "URL");
    xml.writeTextElement("string", value_);
    // Closes the dict and plist elements that are still open.
    xml.writeEndDocument();
    if (xml.hasError())
        return unexpected(ContentError::invalidData);
    return data;
}

Expected<ClipboardContent, ClipboardContent::ContentError> ClipboardContent::fromFile(const QByteArray& data,
                                                                                       const QString& fileExtension)
{
    const QString ext = fileExtension.toLower();
    if (ext == "txt") {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder does its work when the result becomes a QString, so hasError() is meaningful
        // just after this line.
        const QString decoded = decoder.decode(data);
        if (decoder.hasError() || data.size() > maximumBytes)
            return unexpected(ContentError::invalidData);
        // The text is not classified again: a ".txt" file holding an address stays text, and an
        // empty file gives empty text.
        return text(decoded);
    }
    if (ext == "webloc") {
        const auto url = webLocationURL(data);
        // The address is not trimmed here, so surrounding whitespace makes the file invalid.
        if (!url || utf8Length(*url) > maximumBytes || !isWebAddress(*url))
            return unexpected(ContentError::invalidData);
        return link(*url);
    }
    return unexpected(ContentError::invalidData);
}

} // namespace kivano
