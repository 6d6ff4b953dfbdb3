/*
 * Turns command-line items into URLs, and URLs into the JSON body passed between copies and back.
 * A sender builds a message with fromArguments, may cut it with split, and encodes each part;
 * decode checks every field before it returns a message. An empty item list means a reopen request
 * throughout, so it has its own body form and is never written as an empty array.
 */
#include "platform/ipc/InstanceMessage.h"

#include <QDir>
#include <nlohmann/json.hpp>

namespace kivano {

InstanceMessage InstanceMessage::fromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    InstanceMessage message;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        // One letter before a colon is no scheme worth a URL; treat the item as a path.
        const QString scheme = url.isValid() && url.scheme().size() > 1 ? url.scheme() : QString();
        if (!scheme.isEmpty() && scheme != QStringLiteral("file")) {
            message.items.append(url);
            continue;
        }
        // Without a scheme the raw argument is used, so a file named a%20b keeps its percent sign;
        // a file URL is decoded.
        const QString path = scheme.isEmpty() ? argument : url.toLocalFile();
        message.items.append(QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path))));
    }
    return message;
}

QList<InstanceMessage> InstanceMessage::split() const
{
    if (isReopen())
        return {*this};
    // Each item adds its quoted text and a comma to the body of an empty list.
    const qint64 emptyBody = InstanceMessage{{QUrl()}}.encode().size() - 2;
    QList<InstanceMessage> parts(1);
    qint64 body = emptyBody;
    for (const QUrl& url : items) {
        const qint64 itemBytes = qint64(nlohmann::json(url.toString(QUrl::FullyEncoded).toStdString()).dump().size()) + 1;
        QList<QUrl>& part = parts.last().items;
        // `body` counts one comma too many, hence the -1: two 11-character URLs give 18 + 14 + 14
        // - 1 = 45 bytes. An empty part takes its item unconditionally, so none goes out empty and
        // reads as a reopen.
        if (!part.isEmpty() && (part.size() == kMaxItems || body + itemBytes - 1 > kMaxBodyBytes)) {
            parts.append(InstanceMessage{});
            body = emptyBody;
        }
        // Looked up again, since the append may have moved the list `part` refers to.
        parts.last().items.append(url);
        body += itemBytes;
    }
    return parts;
}

QByteArray InstanceMessage::encode() const
{
    nlohmann::json body{{"v", 1}};
    if (isReopen()) {
        body["reopen"] = true;
    } else {
        nlohmann::json list = nlohmann::json::array();
        // split measures this same encoded form, so the two must change together.
        for (const QUrl& url : items)
            list.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        body["items"] = list;
    }
    return QByteArray::fromStdString(body.dump());
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& body)
{
    if (body.size() > kMaxBodyBytes)
        return std::nullopt;
    // With exceptions off, bad JSON yields a discarded value, which is_object refuses.
    const nlohmann::json json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object() || json.value("v", nlohmann::json()) != 1)
        return std::nullopt;
    const auto reopen = json.find("reopen");
    const auto items = json.find("items");
    if (reopen != json.end() && items == json.end())
        return *reopen == true ? std::optional(InstanceMessage{}) : std::nullopt;
    if (items == json.end() || reopen != json.end() || !items->is_array() || items->empty() ||
        items->size() > size_t(kMaxItems))
        return std::nullopt;
    InstanceMessage message;
    for (const nlohmann::json& item : *items) {
        if (!item.is_string())
            return std::nullopt;
        const QUrl url(QString::fromStdString(item.get<std::string>()), QUrl::StrictMode);
        // A relative path is refused because the sender's working directory is not known here.
        if (!url.isValid() || url.scheme().isEmpty() || (url.isLocalFile() && !QDir::isAbsolutePath(url.toLocalFile())))
            return std::nullopt;
        message.items.append(url);
    }
    return message;
}

} // namespace kivano
