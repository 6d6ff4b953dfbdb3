#pragma once

#include <QString>
#include <optional>

class QMimeData;

// The X direct save protocol (XDS), the X11 form of a file promise: the source of a drag offers
// the type "XdndDirectSave0" and a proposed file name; on drop the target names the file to
// write, and the source writes it ("S"), asks the target to write the data it sends ("F"), or
// fails ("E"). One file per drag. GUI thread only.
namespace kivano::DirectSave {

inline const QString kType = QStringLiteral("XdndDirectSave0");

// Starts noting the source window of every drag that enters one of our windows; idempotent.
void watch();
bool isOffered(const QMimeData& offer);
// The file name the source of the current drag proposes; none without one (or off X11).
std::optional<QString> proposedName();
// A name proposed by another program, reduced to one plain component we may join to a folder
// of ours: no '/', NUL, "." or "..", no leading dot, at most 255 bytes.
QString plainFileName(const QString& proposed);
// Asks the source of the drop being handled to deliver its file into `folder`; the path of the
// regular file delivered, or none on any failure (refused, timed out, not a regular file, or
// bytes it sends itself that are more than `maxBytes`, which are refused before they are read).
std::optional<QString> receive(const QMimeData& offer, const QString& folder, qint64 maxBytes);

} // namespace kivano::DirectSave
