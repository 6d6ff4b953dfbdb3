#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kivano {

// What a second launch hands to the running copy: the URLs and files it was given, or, with
// none, a request to reopen. On the socket: a 4-byte big-endian length, then the JSON body
// {"v":1,"items":[...]} or {"v":1,"reopen":true}; the receiver answers one byte: accepted, or
// busy when it serves too many peers at once and the sender should try again. A sender that stops
// waiting shuts its reading end before it reads one last time, and the receiver acts on a message
// only when the answer went through: both ends agree whether it was taken.
struct InstanceMessage {
    static constexpr qint64 kMaxBodyBytes = 256 * 1024;
    static constexpr int kMaxItems = 256;
    static constexpr char kAccepted = 1;
    static constexpr char kBusy = 2;

    QList<QUrl> items;

    bool isReopen() const { return items.isEmpty(); }

    // Command-line items as the sender sees them: an item with a scheme other than "file" is a
    // URL; anything else is a file, made absolute against `workingDirectory`.
    static InstanceMessage fromArguments(const QStringList& arguments, const QString& workingDirectory);

    // The same items in order, as messages within the limits of one message each.
    QList<InstanceMessage> split() const;

    QByteArray encode() const;
    // None for anything but a well-formed body within the limits.
    static std::optional<InstanceMessage> decode(const QByteArray& body);
};

} // namespace kivano
