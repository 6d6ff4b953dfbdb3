#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kivano::OsRelease {

// A field of os-release text ("KEY=value" lines, values optionally quoted); none when absent.
std::optional<QString> field(const QByteArray& text, const QString& key);
// VERSION_ID of the running system: /etc/os-release, else /usr/lib/os-release.
std::optional<QString> versionID();

} // namespace kivano::OsRelease
