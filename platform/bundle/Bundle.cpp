/*
 * Serves identity and version fields from a JSON resource built into the program.
 */
#include "platform/bundle/Bundle.h"

#include <QFile>
#include <QJsonDocument>

namespace kivano::Bundle {

QJsonObject info()
{
    // Parsed once, at first use. If the resource cannot be opened or is not a JSON object, the
    // result is an empty object and every getter below returns an empty string.
    static const QJsonObject object = [] {
        QFile file(QStringLiteral(":/Info.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject{};
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return object;
}

QString identifier()
{
    return info().value("CFBundleIdentifier").toString();
}

QString name()
{
    return info().value("CFBundleName").toString();
}

QString shortVersion()
{
    return info().value("CFBundleShortVersionString").toString();
}

QString version()
{
    return info().value("CFBundleVersion").toString();
}

QString urlScheme()
{
    return info().value("KivanoURLScheme").toString();
}

} // namespace kivano::Bundle
