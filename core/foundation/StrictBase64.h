#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kivano {

// Padded standard Base64 and nothing else: no blanks, no line breaks, no URL alphabet. The
// decoded bytes, or none.
std::optional<QByteArray> strictBase64(const QString& text);

} // namespace kivano
