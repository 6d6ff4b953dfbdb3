#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivano::test {

enum class ForeignPeerResult { answered, unanswered, couldNotConnect, failed };

// Sends `bytes` to a Unix socket from a child process running as user and group 65534 and
// reports whether the receiver answered. Needs root; the folders on the way must let that user
// through (see letOtherUsersThrough).
ForeignPeerResult sendAsOtherUser(const QString& socketPath, const QByteArray& bytes);

// Opens the folders for traversal by others (0711) and the socket for writing (0777).
void letOtherUsersThrough(const QStringList& folders, const QString& socketPath);

} // namespace kivano::test
