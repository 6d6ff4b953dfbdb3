#pragma once

#include <QString>
#include <QUrl>

namespace kivano {

struct ShellServices;

// The commands other programs send through the program's URL scheme. A URL of another channel's
// scheme is left alone without a trace; the sensitive commands run only after the user's consent
// (or a remembered permission), and every URL comes through handle(). GUI thread only.
namespace URLCommand {

// Checks the scheme, asks when consent is needed, then performs.
void handle(const QUrl& url, const ShellServices& services);
// The command a URL names: its host, lower-cased; empty without a host.
QString command(const QUrl& url);

} // namespace URLCommand

} // namespace kivano
