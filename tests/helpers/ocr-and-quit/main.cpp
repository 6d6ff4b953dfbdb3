// kivano-ocr-and-quit: reads one rendered line (or, given "screen", the first desktop fixture) on
// the recogniser's threads, prints the text and quits the application from the completion, as the
// program quits from its menu.
#include "platform/vision/TextRecognizer.h"
#include "support/TextFixtures.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace kivano;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool screen = argc > 1 && std::strcmp(argv[1], "screen") == 0;
    const test::TextFixture fixture =
        screen ? test::textFixtures().at(0) : test::lineFixture(QStringLiteral("화면 캡처 도구"), 24);
    TextRecognizer::recognize(fixture.image, [](const TextRecognizer::Result& result) {
        std::printf("%s\n", result.text.toUtf8().constData());
        QCoreApplication::quit();
    });
    return app.exec();
}
