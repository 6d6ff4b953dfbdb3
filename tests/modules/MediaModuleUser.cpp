// kivano-media-module-user: asks for the media module as the program does (beside itself), then
// prints each file named like the module that the process has mapped, one a line, and "checked".
#include "platform/module/MediaModule.h"

#include <QFile>
#include <QSet>
#include <cstdio>

int main()
{
    kivano::MediaModule::functions();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 1;
    QSet<QByteArray> printed;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QByteArray path = line.mid(line.indexOf('/'));
        if (line.contains('/') && path.endsWith(kivano::MediaModule::fileName.toUtf8()) && !printed.contains(path)) {
            printed.insert(path);
            std::printf("%s\n", path.constData());
        }
    }
    std::puts("checked");
    return 0;
}
