// kivano-instance-claimer <bundle identifier>: claims that channel's lock, prints "claimed" and
// the pid of a detached child (/bin/sleep), then runs until it is ended.
#include "app/services/SingleInstance.h"

#include <QApplication>
#include <QProcess>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 64;
    kivano::SingleInstance::claim(QString::fromLocal8Bit(argv[1]), {});
    qint64 child = 0;
    QProcess::startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, &child);
    std::printf("claimed %lld\n", child);
    std::fflush(stdout);
    return app.exec();
}
