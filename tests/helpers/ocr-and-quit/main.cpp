// kivano-ocr-and-quit: reads one rendered line on the recogniser's threads, prints the text and
// quits the application from the completion, as the program quits from its menu.
#include "platform/vision/TextRecognizer.h"
#include "support/TextFixtures.h"

#include <QApplication>
#include <cstdio>

using namespace kivano;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const test::TextFixture line = test::lineFixture(QStringLiteral("화면 캡처 도구"), 24);
    TextRecognizer::recognize(line.image, line.scale, [](const TextRecognizer::Result& result) {
        std::printf("%s\n", result.text.toUtf8().constData());
        QCoreApplication::quit();
    });
    return app.exec();
}
