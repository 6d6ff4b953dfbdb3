#pragma once

#include <QUrl>

namespace kivano {

// The entry of URL commands handed over by other programs. A URL of another channel's scheme
// is left alone without a trace.
namespace URLCommand {
void handle(const QUrl& url);
// The command a URL names: its host, lower-cased; empty without a host.
QString command(const QUrl& url);
} // namespace URLCommand

} // namespace kivano
