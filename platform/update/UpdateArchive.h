#pragma once

#include <QString>
#include <optional>

// The archive of an update: a gzip-compressed tar of the app folder's contents. Only an archive
// whose signature was checked comes here; even so nothing in it may reach outside the folder it
// is unpacked into, and nothing from it runs.
namespace kivano::UpdateArchive {

inline const QString tarProgram = QStringLiteral("/usr/bin/tar");

// Unpacks `archive` into the empty folder `staging`: refuses members named with an absolute path
// or a ".." step before anything is written, then checks the tree that came out. The reason it
// was refused or failed; none on success. Blocks: run it off the GUI thread.
std::optional<QString> unpack(const QString& archive, const QString& staging);

// Everything below `root` is a folder, a regular file or a symbolic link that stays inside
// `root`; the first offender otherwise.
std::optional<QString> checkTree(const QString& root);

// Whether the app folder at `folder` names this program's identifier and exactly `build`.
bool holdsBuild(const QString& folder, const QString& identifier, const QString& build);

} // namespace kivano::UpdateArchive
