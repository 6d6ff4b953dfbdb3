/*
 * Decodes Base64 only when the whole text is well formed, checking length, padding and alphabet
 * before Qt decodes it.
 */
#include "core/foundation/StrictBase64.h"

namespace kivano {

namespace {

bool isBase64Letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/');
}

} // namespace

std::optional<QByteArray> strictBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // At most two '=' count as padding; a further one fails the letter check below.
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == QLatin1Char('='))
        ++padding;
    // Must run before toLatin1, which replaces characters outside Latin-1.
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Letter(text.at(i)))
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace kivano
