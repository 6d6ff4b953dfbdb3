/*
 * Draws known strings into pictures and scores recognised text against those strings. Each fixture
 * is a list of baseline positions and texts that goes through one render function, which returns
 * the picture together with the texts in drawing order. That list is what the scorer later takes
 * as the known lines, so picture and expectation cannot drift apart. The scorer compares line by
 * line with an edit distance and leaves out whitespace.
 */
#include "support/TextFixtures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace kivano::test {

namespace {

struct Placed {
    QPointF at; // points, baseline-left
    QString text;
};

QString squeezed(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// Levenshtein distance with one row instead of a full table: before step i, row[j] holds the
// distance between the first i - 1 characters of a and the first j of b. "abcd" against "abxd"
// gives 1. An empty string costs the length of the other.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old row[j] is needed twice, as the deletion cost here and as the diagonal of the
            // next column, so it is kept before being overwritten.
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// Positions and font size are in points and the painter scales both, so a layout stays the same at
// any scale: 420 × 100 points at scale 2 gives an 840 × 200 picture.
TextFixture render(const QString& name, QSizeF points, double scale, QColor paper, QColor ink, const QFont& font,
                   const QList<Placed>& placed)
{
    QImage image((points * scale).toSize(), QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(ink);
    QStringList lines;
    for (const Placed& p : placed) {
        painter.drawText(p.at, p.text);
        lines.append(p.text);
    }
    return {name, image, lines};
}

// A pixel size, unlike a point size, does not change with the screen's resolution.
QFont uiFont(int pixels)
{
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(pixels);
    return font;
}

// Rows are 34 apart and the second column starts 150 to the right. Both cells of a row are added
// together, so the known lines run row by row; the two lists must keep the same length.
QList<Placed> settingsPanel(QPointF origin)
{
    const QStringList left = {"일반", "단축키", "저장 위치", "Advanced"};
    const QStringList right = {"캡처 후 클립보드에 복사", "Play sound after capture", "파일 이름: Kivano 2024-05-01",
                               "Show thumbnails in the stack"};
    QList<Placed> placed;
    for (int i = 0; i < left.size(); ++i) {
        placed.append({origin + QPointF(0, 34 * i), left[i]});
        placed.append({origin + QPointF(150, 34 * i), right[i]});
    }
    return placed;
}

} // namespace

QList<TextFixture> textFixtures()
{
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(13);
    const QList<Placed> code = {
        {{20, 30}, "for (int i = 0; i < count; ++i) {"},
        {{20, 50}, "    total += values[i] * 2;"},
        {{20, 70}, "}"},
        {{20, 90}, "return total; // 합계"},
    };
    const QList<Placed> paragraph = {
        {{20, 30}, "화면을 캡처하면 카드가 쌓입니다."},
        {{20, 54}, "카드를 끌어서 다른 앱에 놓을 수 있습니다."},
        {{20, 78}, "Drag a card into any app to share it."},
    };
    return {
        render("ui", {520, 170}, 1, QColor(246, 246, 248), QColor(30, 30, 34), uiFont(13), settingsPanel({20, 30})),
        render("code", {420, 110}, 1, Qt::white, QColor(20, 20, 20), mono, code),
        render("dark", {520, 170}, 1, QColor(30, 31, 36), QColor(225, 225, 230), uiFont(13), settingsPanel({20, 30})),
        render("paragraph 2x", {420, 100}, 2, Qt::white, Qt::black, uiFont(15), paragraph),
    };
}

TextFixture mixedDesktopFixture()
{
    QList<Placed> placed;
    const QStringList sidebar = {"즐겨찾기", "최근 항목", "다운로드", "Documents", "Pictures", "사진 보관함"};
    for (int i = 0; i < sidebar.size(); ++i)
        placed.append({QPointF(24, 80 + 30 * i), sidebar[i]});
    // The panels start at x = 260, 820 and 1380, with rows from y = 90 to 192, clear of the notes
    // that begin at 420.
    for (int block = 0; block < 3; ++block)
        for (const Placed& p : settingsPanel(QPointF(260 + 560 * block, 90)))
            placed.append(p);
    const QStringList notes = {"오늘 회의는 오후 3시에 시작합니다.", "The build finished in 42 seconds.",
                               "스크린샷을 클립보드에 복사했습니다", "Release notes for version 1.2"};
    for (int i = 0; i < notes.size(); ++i)
        placed.append({QPointF(260, 420 + 36 * i), notes[i]});
    return render("desktop", {1920, 1080}, 1, QColor(246, 246, 248), QColor(30, 30, 34), uiFont(13), placed);
}

TextFixture lineFixture(const QString& text, int pixels)
{
    return linesFixture({text}, pixels);
}

TextFixture linesFixture(const QStringList& texts, int pixels)
{
    const QFont font = uiFont(pixels);
    const QFontMetrics metrics(font);
    QList<Placed> placed;
    int width = 0;
    for (const QString& text : texts) {
        // The list's size before the append is the line's index, so the first baseline lies one
        // margin plus the ascent below the top edge.
        placed.append({QPointF(pixels, pixels + metrics.ascent() + metrics.lineSpacing() * placed.size()), text});
        width = std::max(width, metrics.horizontalAdvance(text));
    }
    // Lines after the first add one line spacing each, while the first needs the full font height;
    // the margin counts on both sides.
    const QSizeF size(width + 2 * pixels, metrics.height() + metrics.lineSpacing() * (texts.size() - 1) + 2 * pixels);
    return render(texts.join(QLatin1Char('\n')), size, 1, Qt::white, QColor(20, 20, 20), font, placed);
}

double characterAccuracy(const QStringList& known, const QString& recognised)
{
    QStringList outputs;
    for (const QString& line : recognised.split(QLatin1Char('\n')))
        outputs.append(squeezed(line));
    double matched = 0;
    double total = 0;
    for (const QString& line : known) {
        const QString expected = squeezed(line);
        // Starting at the full length caps the loss: a line with no likeness in the output scores
        // 0, never less.
        int best = int(expected.size());
        for (const QString& output : outputs)
            best = std::min(best, editDistance(expected, output));
        matched += double(expected.size() - best);
        total += double(expected.size());
    }
    // Lines weigh by their length. For "abcd" read as "abxd" and "ef" read correctly, the result
    // is (3 + 2) / 6, about 0.83. Surplus output lines cost nothing, and with no known characters
    // the score is 1.
    return total > 0 ? matched / total : 1;
}

} // namespace kivano::test
