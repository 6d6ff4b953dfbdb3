#include "app/shell/URLCommand.h"

#include "app/services/Toast.h"
#include "core/DesktopChannel.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"

#include <QCoreApplication>

namespace kivano::URLCommand {

QString command(const QUrl& url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

void handle(const QUrl& url)
{
    if (!DesktopChannel(Bundle::identifier()).acceptsCommandURL(url))
        return;
    const QString name = command(url);
    qCInfo(Log::app).noquote() << "url command:" << name;
    // The commands themselves come with their own issue; until then every command is unknown.
    Toast::show(QCoreApplication::translate("URLCommand", "알 수 없는 명령: %1").arg(name),
                QStringLiteral("questionmark.circle"), 1.6);
}

} // namespace kivano::URLCommand
