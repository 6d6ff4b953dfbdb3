#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivano::DesktopEntry {

// The Exec value of a desktop entry for a command line: each argument that needs it in double
// quotes, with `"`, `` ` ``, `$` and `\` escaped inside them and `%` doubled, then the value's
// string escaping (`\` doubled). A program whose path holds a `%` is started through `env`.
QString execValue(const QStringList& arguments);
// The arguments an Exec value stands for; none when its quoting is broken.
std::optional<QStringList> execArguments(const QString& value);

// The keys of the "[Desktop Entry]" group, values as written (string escapes left in).
QHash<QString, QString> mainGroup(const QString& text);

} // namespace kivano::DesktopEntry
