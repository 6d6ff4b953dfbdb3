#pragma once

#include "core/install/InstallOffer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivano::AppFolder {

// The information file at the top of an app folder.
inline const QString infoFileName = QStringLiteral("Info.json");
constexpr qint64 kMaxInfoBytes = 64 * 1024;

// The app folder the running program belongs to: the folder above its "bin" that holds an
// information file. None for a run from a build tree.
std::optional<QString> running();
// The folder of the program file at `executable`, when that is an app folder.
std::optional<QString> of(const QString& executable);
// The program file inside an app folder.
QString executable(const QString& folder);

// An app folder's information file; empty when it is missing, too large or not a JSON object.
QJsonObject readInfo(const QString& folder);
// The compiled-in information, with the update entries of the running folder's information
// file when that file names the same identifier and build.
QJsonObject runningInfo();

// Whether the volume holding `path` is mounted read-only; false when that cannot be told.
bool isOnReadOnlyVolume(const QString& path);
// Folders whose contents do not last: /tmp, /var/tmp and the runtime folder.
QStringList temporaryFolders();
// Where the app folder at `folder` sits: on a read-only volume, in a temporary folder or elsewhere.
InstallPlacement placement(const QString& folder);

} // namespace kivano::AppFolder
