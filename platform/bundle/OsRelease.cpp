/*
 * Looks up single fields in os-release text with a scan that stops at the first matching line.
 */
#include "platform/bundle/OsRelease.h"

#include "platform/files/RegularFile.h"

#include <QList>

namespace kivano::OsRelease {

namespace {

constexpr qint64 kMaxBytes = 64 * 1024;

QString unquoted(QString value)
{
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return value;
}

} // namespace

std::optional<QString> field(const QByteArray& text, const QString& key)
{
    // With the equals sign in the prefix, "VERSION" does not match a VERSION_ID line.
    const QString prefix = key + u'=';
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(prefix))
            return unquoted(line.mid(prefix.size()));
    }
    return std::nullopt;
}

std::optional<QString> versionID()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const auto text = RegularFile::read(QString::fromLatin1(path), kMaxBytes);
        // The first file that can be read decides, even if it lacks the field; the second is not
        // asked then.
        if (text && text->size() <= kMaxBytes)
            return field(*text, QStringLiteral("VERSION_ID"));
    }
    return std::nullopt;
}

} // namespace kivano::OsRelease
