#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivano::test {

// Screenshots rendered from known text, for text recognition: the picture and what was drawn on it.
struct TextFixture {
    QString name;
    QImage image;       // device pixels
    QStringList lines;  // the drawn lines, one entry each
};

// Korean and English settings panel (two columns), code, a dark theme, a Korean paragraph at 2×.
QList<TextFixture> textFixtures();
// A 1920 × 1080 screenshot of a mixed Korean and English desktop.
TextFixture mixedDesktopFixture();
// One line in Noto Sans CJK KR at `pixels`, dark on white, with a margin of `pixels` all round.
TextFixture lineFixture(const QString& text, int pixels);
// Lines one under the other at the font's line spacing, drawn the same way.
TextFixture linesFixture(const QStringList& texts, int pixels);

// Character accuracy of recognised text: each known line against its best line of the output,
// whitespace ignored; 1 is perfect. The one scorer of the tests and the benchmark.
double characterAccuracy(const QStringList& known, const QString& recognised);

} // namespace kivano::test
