#include "platform/log/Log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    kivano::Log::install();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qCInfo(kivano::Log::app) << "launch";
    return app.exec();
}
