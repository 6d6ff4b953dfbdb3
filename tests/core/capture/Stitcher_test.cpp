/*
 * Feeds a Stitcher frames cut from known pages and checks that the tall image it rebuilds equals
 * the page pixel for pixel. The vertical shift is measured against the last placed frame, in the
 * band between rows that stay fixed at top and bottom, and the newly revealed strip goes in above
 * the fixed footer. A frame that cannot be placed changes nothing, so a later one can pick up from
 * the same place. Other tests take the steps singly: signature, row distance and offset search.
 */
#include "core/capture/Stitcher.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using kivano::Stitcher;
using Kind = Stitcher::Result::Kind;

namespace {

// A page of bands 6 to 14 rows high, each of runs of random grey 4 to 40 pixels long: rows
// repeat within a band and never across bands, as lines of text do.
QImage page(int width, int height, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height;) {
        const int band = std::min(height - y, 6 + int(random.bounded(9)));
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width;) {
            const int run = 4 + int(random.bounded(37));
            const int grey = int(random.bounded(256));
            for (int i = 0; i < run && x < width; ++i, ++x)
                row[x] = qRgb(grey, grey, grey);
        }
        // Only the band's first row is drawn; the others are copies. The pointer to it stays valid
        // because no other QImage shares these pixels, so scanLine has nothing to detach.
        for (int r = 1; r < band; ++r)
            std::memcpy(image.scanLine(y + r), row, size_t(image.bytesPerLine()));
        y += band;
    }
    return image;
}

QImage solid(QSize size, int grey)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(grey, grey, grey));
    return image;
}

// The images one below the other.
QImage stacked(const QList<QImage>& parts)
{
    // The list must not be empty, and all parts need the first one's width in a 32-bit format,
    // since whole rows are copied byte for byte.
    int height = 0;
    for (const QImage& part : parts)
        height += part.height();
    QImage image(parts.first().width(), height, QImage::Format_RGB32);
    int y = 0;
    for (const QImage& part : parts) {
        for (int r = 0; r < part.height(); ++r)
            std::memcpy(image.scanLine(y + r), part.constScanLine(r), size_t(part.bytesPerLine()));
        y += part.height();
    }
    return image;
}

// Header and footer have seeds of their own, so their patterns differ from the page's and are not
// taken for scrolled content.
const QImage kPage = page(640, 4000);
const QImage kHeader = page(640, 40, 11);
const QImage kFooter = page(640, 60, 12);

// What a 600-row viewport shows with the page scrolled by `offset` rows.
QImage view(int offset, int rows = 600)
{
    return kPage.copy(0, offset, 640, rows);
}

// The same with a fixed 40-row header and 60-row footer around 500 rows of page.
QImage framed(int offset)
{
    return stacked({kHeader, kPage.copy(0, offset, 640, 500), kFooter});
}

QList<Stitcher::Result> addAll(Stitcher& stitcher, const QList<QImage>& frames)
{
    QList<Stitcher::Result> results;
    for (const QImage& frame : frames)
        results.append(stitcher.add(frame));
    return results;
}

// A signature whose rows are all textured, from explicit sample values.
Stitcher::Signature signatureOf(const std::vector<std::vector<int>>& rows)
{
    Stitcher::Signature signature;
    for (const auto& row : rows)
        for (int value : row)
            signature.values.push_back(quint8(value));
    signature.textured.assign(rows.size(), 1);
    return signature;
}

std::vector<std::vector<int>> randomRows(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<std::vector<int>> rows(size_t(count), std::vector<int>(Stitcher::kSignatureColumns));
    // Values from 10 to 239 leave room for a test to add up to 6 without overflowing a byte.
    for (auto& row : rows)
        for (int& value : row)
            value = 10 + int(random.bounded(230));
    return rows;
}

// A page of numbered lines `pitch` pixels apart in DejaVu Sans Mono, the kind of page on which a
// shift by whole lines looks almost right: a document (dark text on white, the same words after
// every number) or a terminal (light numbers alone on black).
enum class Look { document, terminal };

QImage numberedLines(Look look, int pitch, int lines)
{
    const bool terminal = look == Look::terminal;
    QImage page(640, pitch * lines, QImage::Format_RGB32);
    page.fill(terminal ? QColor(0, 0, 0) : QColor(255, 255, 255));
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pitch * 7 / 10);
    painter.setFont(font);
    painter.setPen(terminal ? QColor(229, 229, 229) : QColor(0, 0, 0));
    const QFontMetrics metrics(font);
    // Centres ascent plus descent within the pitch: the free space above is (pitch - ascent -
    // descent) / 2, and the baseline lies one ascent below it.
    const int baseline = (pitch + metrics.ascent() - metrics.descent()) / 2;
    for (int i = 0; i < lines; ++i) {
        const QString text = terminal ? QString::number(i + 1)
                                      : QStringLiteral("%1  the same words on every line").arg(i + 1, 5);
        painter.drawText(QPointF(4, i * pitch + baseline), text);
    }
    return page;
}

} // namespace

TEST(Stitcher, FollowsTheScrollOfEachCase)
{
    const auto appended = Stitcher::Result::appended;
    const Stitcher::Result started = Stitcher::Result::of(Kind::started);
    const Stitcher::Result unchanged = Stitcher::Result::of(Kind::unchanged);
    const Stitcher::Result lost = Stitcher::Result::of(Kind::lost);
    // The band between fixed rows of a 72-row frame: 24 rows kept above and below.
    const QImage top = page(640, 24, 21);
    const QImage bottom = page(640, 24, 22);
    // The overlap that must remain is a fifth of the band but at least 16 rows: 120 of 600 allows
    // a shift of 480, while 60 rows allow 44, not 48. With header and footer, the shifts 30, 35
    // and 35 add 100 page rows to the first 500. After the lost view(500) the next shift is still
    // measured from view(0), hence 40.
    const struct {
        const char* name;
        QList<QImage> frames;
        QList<Stitcher::Result> results;
        QImage tall; // the expected tall image
    } cases[] = {
        {"first frame", {view(0)}, {started}, view(0)},
        {"same frame again", {view(0), view(0)}, {started, unchanged}, view(0)},
        {"another size", {view(0), view(0, 599)}, {started, lost}, view(0)},
        // the strip is rows 570 to 599 of the second frame: page rows 600 to 629
        {"30 of 600", {view(0), view(30)}, {started, appended(30)}, view(0, 630)},
        {"steady scroll", {view(0), view(37), view(74), view(111), view(111)},
         {started, appended(37), appended(37), appended(37), unchanged}, view(0, 711)},
        {"header and footer once", {framed(0), framed(30), framed(65), framed(100)},
         {started, appended(30), appended(35), appended(35)},
         stacked({kHeader, kPage.copy(0, 0, 640, 600), kFooter})},
        {"band of 24", {stacked({top, view(0, 24), bottom}), stacked({top, view(7, 24), bottom})},
         {started, unchanged}, stacked({top, view(0, 24), bottom})},
        // 600 rows: offsets up to 600 - 600 / 5 = 480
        {"largest shift", {view(0), view(480)}, {started, appended(480)}, view(0, 1080)},
        {"shift past the largest", {view(0), view(484)}, {started, lost}, view(0)},
        // 60 rows: offsets up to 60 - 16 = 44
        {"small band, largest shift", {view(0, 60), view(44, 60)}, {started, appended(44)}, view(0, 104)},
        {"small band, past it", {view(0, 60), view(45, 60)}, {started, lost}, view(0, 60)},
        {"flat band", {solid({640, 600}, 100), solid({640, 600}, 140)}, {started, lost}, solid({640, 600}, 100)},
        {"content moving down", {view(60), view(30), view(0)}, {started, lost, lost}, view(60)},
        {"lost, then the scroll goes on", {view(0), view(500), view(40)}, {started, lost, appended(40)},
         view(0, 640)},
    };
    for (const auto& c : cases) {
        Stitcher stitcher;
        EXPECT_EQ(addAll(stitcher, c.frames), c.results) << c.name;
        EXPECT_EQ(stitcher.height(), c.tall.height()) << c.name;
        EXPECT_EQ(stitcher.makeImage(), c.tall) << c.name;
    }
}

TEST(Stitcher, CountsFramesAndSettlesTheFooterOnce)
{
    Stitcher stitcher;
    EXPECT_TRUE(stitcher.makeImage().isNull());
    EXPECT_EQ(stitcher.frameCount(), 0);
    stitcher.add(framed(0));
    EXPECT_EQ(stitcher.frameCount(), 1);
    EXPECT_EQ(stitcher.height(), 600);
    // With one frame nothing shows which rows stay fixed, so the footer is unknown until a strip
    // is appended.
    EXPECT_EQ(stitcher.footerRows(), std::nullopt);
    stitcher.add(framed(0));
    EXPECT_EQ(stitcher.frameCount(), 1) << "an unchanged frame does not count";
    stitcher.add(framed(20));
    stitcher.add(framed(45));
    EXPECT_EQ(stitcher.frameCount(), 3);
    // 600 + 20 + 25: each strip adds its shift, and the footer is counted once.
    EXPECT_EQ(stitcher.height(), 645);
    EXPECT_EQ(stitcher.footerRows(), 60);
}

TEST(Stitcher, LogsWhyAFrameIsLostAndWhereAStripWasCut)
{
    QStringList lines;
    Stitcher stitcher({.allocate = {}, .log = [&](const QString& line) { lines.append(line); }});
    stitcher.add(framed(0));
    stitcher.add(framed(30));
    stitcher.add(solid({640, 600}, 90));
    // Three frames give two lines, as the first one logs nothing. The cut is where the footer
    // starts: 600 - 60 = 540.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("stitch dy=30 error=0.000000 top=40 bottom=60 cut=540"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("stitch lost: no match top="))) << lines[1].toStdString();
}

TEST(Stitcher, AStripThatCannotBeCopiedIsRecoveredByTheNextFrame)
{
    int allocations = 0;
    Stitcher stitcher({.allocate =
                           [&](QSize size, QImage::Format format) {
                               // Only the first allocation fails, and it is the second frame that
                               // asks for it; the first frame is kept without going through this
                               // function.
                               return ++allocations == 1 ? QImage() : QImage(size, format);
                           },
                       .log = {}});
    EXPECT_EQ(stitcher.add(framed(0)).kind, Kind::started);
    EXPECT_EQ(stitcher.add(framed(30)).kind, Kind::lost) << "no memory for the strip";
    // The failed strip must leave height, count and footer untouched, or the next frame would be
    // measured from a place never stored.
    EXPECT_EQ(stitcher.height(), 600);
    EXPECT_EQ(stitcher.frameCount(), 1);
    EXPECT_EQ(stitcher.footerRows(), std::nullopt);
    EXPECT_EQ(stitcher.add(framed(60)), Stitcher::Result::appended(60)) << "measured from the last placed frame";
    EXPECT_EQ(stitcher.makeImage(), stacked({kHeader, kPage.copy(0, 0, 640, 560), kFooter})) << "no seam";
}

TEST(Stitcher, TheTallImageThatCannotBeAllocatedIsNull)
{
    bool short_ = false;
    Stitcher stitcher({.allocate =
                           [&](QSize size, QImage::Format format) { return short_ ? QImage() : QImage(size, format); },
                       .log = {}});
    stitcher.add(view(0));
    stitcher.add(view(30));
    // Memory is refused only while the tall image is made; the strips are kept, so a second
    // makeImage works.
    short_ = true;
    EXPECT_TRUE(stitcher.makeImage().isNull());
    short_ = false;
    EXPECT_EQ(stitcher.makeImage(), view(0, 630)) << "and nothing was lost meanwhile";
}

TEST(Stitcher, StopsAtTheHeightLimitAfterTheStripThatPassesIt)
{
    // Must be long enough for the frames past the limit too, the last of which ends 940 rows below
    // the final height.
    const QImage narrow = page(64, 31000, 5);
    Stitcher stitcher;
    stitcher.add(narrow.copy(0, 0, 64, 600));
    int offset = 0;
    int before = 0;
    while (stitcher.height() < Stitcher::kHeightLimit) {
        before = stitcher.height();
        offset += 470;
        // 470 stays under the largest shift of 480. The assertion must end the test on any other
        // result, since frames that add no height would keep the loop running.
        ASSERT_EQ(stitcher.add(narrow.copy(0, offset, 64, 600)), Stitcher::Result::appended(470)) << offset;
    }
    EXPECT_LT(before, Stitcher::kHeightLimit);
    EXPECT_EQ(stitcher.height(), before + 470);
    EXPECT_GT(stitcher.height(), Stitcher::kHeightLimit) << "the last strip is never cut short";
    for (int more : {470, 940})
        EXPECT_EQ(stitcher.add(narrow.copy(0, offset + more, 64, 600)).kind, Kind::limit);
    EXPECT_EQ(stitcher.makeImage(), narrow.copy(0, 0, 64, stitcher.height()));
}

TEST(Stitcher, SignatureAveragesAreasOfGreyAndMarksDetail)
{
    // 96 pixels, alternately black and white: each column covers one and a half pixels.
    QImage stripes(96, 3, QImage::Format_RGB32);
    for (int x = 0; x < 96; ++x) {
        stripes.setPixel(x, 0, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        stripes.setPixel(x, 1, qRgb(120, 120, 120));
        stripes.setPixel(x, 2, qRgb(121, 121, 121));
    }
    const Stitcher::Signature signature = Stitcher::signature(stripes);
    ASSERT_EQ(signature.rows(), 3);
    // Column 0 takes black pixel 0 and half of white pixel 1, which is 127.5 / 1.5 = 85; column 2
    // takes white pixel 3 and half of black pixel 4, which is 255 / 1.5 = 170. The pattern repeats
    // after four columns.
    const std::vector<int> first(signature.row(0), signature.row(0) + 6);
    EXPECT_EQ(first, (std::vector<int>{85, 85, 170, 170, 85, 85})) << "(0 + 255 / 2) / 1.5, (255 + 0 / 2) / 1.5";
    EXPECT_EQ(signature.row(1)[0], 120);
    // The middle row has no detail although the striped row lies above it, and the step of 1 from
    // 120 to 121 is too small to count.
    EXPECT_EQ(signature.textured, (std::vector<quint8>{1, 0, 0})) << "a flat row beside a flat row has no detail";

    // Red, green and blue weigh like the eye: a pure green is lighter than a pure red.
    QImage colours(64, 1, QImage::Format_RGB32);
    colours.fill(qRgb(0, 255, 0));
    EXPECT_EQ(Stitcher::signature(colours).row(0)[0], 149);
    EXPECT_EQ(Stitcher::signature(QImage()).rows(), 0);
}

TEST(Stitcher, RowDistanceLeavesTheLastColumnOut)
{
    std::vector<quint8> a(64, 100);
    std::vector<quint8> b(64, 100);
    // This column would add 100 if it counted. Columns 0 and 62 are the outermost that do, and
    // differences count by size whatever their sign.
    b[63] = 0;
    EXPECT_EQ(Stitcher::rowDistance(a.data(), b.data()), 0);
    b[0] = 90;
    b[62] = 103;
    b[17] = 255;
    EXPECT_EQ(Stitcher::rowDistance(a.data(), b.data()), 10 + 3 + 155);
}

TEST(Stitcher, BestOffsetNeedsAMeanDifferenceBelowSix)
{
    // Rows of noise: an offset is found only where it lies, not from its neighbours.
    const std::vector<std::vector<int>> previous = randomRows(300, 3);
    // Of 300 rows a fifth must overlap, so 240 is found and 244 is not, though its rows match
    // exactly. The pair 239 and 6 lies in range and fails on the difference alone.
    const struct {
        int shift;
        int difference; // added to every compared sample of the moved rows
        std::optional<int> dy;
    } cases[] = {
        {36, 0, 36}, {36, 5, 36}, {36, 6, std::nullopt}, {0, 5, 0}, {120, 0, 120}, {240, 0, 240}, {244, 0, std::nullopt},
        {37, 0, 37}, {238, 5, 238}, {239, 6, std::nullopt},
    };
    for (const auto& c : cases) {
        // Fresh noise first, so the rows that scrolled into view match nothing in the previous
        // frame; the rows above them are then overwritten with the moved ones.
        std::vector<std::vector<int>> current = randomRows(300, 4);
        for (int r = 0; r + c.shift < 300; ++r) {
            current[size_t(r)] = previous[size_t(r + c.shift)];
            for (int col = 0; col < Stitcher::kComparedColumns; ++col)
                current[size_t(r)][size_t(col)] += c.difference;
        }
        const auto offset = Stitcher::bestOffset(signatureOf(previous), signatureOf(current), 0, 300);
        ASSERT_EQ(offset.has_value(), c.dy.has_value()) << c.shift << " +" << c.difference;
        if (offset) {
            EXPECT_EQ(offset->dy, *c.dy);
            EXPECT_DOUBLE_EQ(offset->error, c.difference);
        }
    }
}

TEST(Stitcher, RebuildsPagesOfLookAlikeLinesScrolledByWholeLines)
{
    // Qt substitutes another font without an error when this one is missing, and the cases would
    // then run on different glyphs.
    ASSERT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family(), QStringLiteral("DejaVu Sans Mono"))
        << "the fonts the tests need are installed by scripts/install-deps";
    const struct {
        Look look;
        int pitch;
        int linesPerNotch;
    } cases[] = {
        {Look::document, 15, 3}, {Look::document, 16, 5}, {Look::document, 17, 5}, {Look::document, 18, 6},
        {Look::document, 19, 5}, {Look::document, 20, 5}, {Look::document, 21, 3}, {Look::document, 22, 3},
        {Look::document, 23, 6}, {Look::document, 24, 4}, {Look::terminal, 17, 5}, {Look::terminal, 19, 5},
        {Look::terminal, 22, 3}, {Look::terminal, 23, 4},
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("%1 px, %2 lines a notch%3")
                                 .arg(c.pitch)
                                 .arg(c.linesPerNotch)
                                 .arg(c.look == Look::terminal ? QStringLiteral(", terminal") : QString());
        const QImage lines = numberedLines(c.look, c.pitch, 90);
        // Each view holds 24 lines of text, and a notch moves at most 6 of them, so consecutive
        // views share at least three quarters.
        const int rows = 24 * c.pitch;
        const int notch = c.linesPerNotch * c.pitch;
        // A terminal's last line stays put under the scrolling text, as a pager's prompt does.
        const QImage prompt = lines.copy(0, 0, 640, c.pitch).mirrored(true, false);
        // The mirrored line has the colours of the text but not its shapes, and serves as a fixed
        // footer one pitch high.
        const auto frame = [&](int offset) {
            const QImage text = lines.copy(0, offset, 640, rows);
            return c.look == Look::terminal ? stacked({text, prompt}) : text;
        };
        Stitcher stitcher;
        int offset = 0;
        for (; offset + rows <= lines.height(); offset += notch)
            stitcher.add(frame(offset));
        // The loop ends one notch past the last view that fitted. With pitch 16 and 5 lines a
        // notch, views of 384 rows fit in 1440 up to offset 1040, so the page is rebuilt to row
        // 1424.
        const int last = offset - notch;
        const QImage page = lines.copy(0, 0, 640, last + rows);
        // A shift wrong by one line changes the height by one pitch; errors that cancel out still
        // show in the pixels.
        EXPECT_EQ(stitcher.height(), page.height() + (c.look == Look::terminal ? c.pitch : 0)) << name.toStdString();
        EXPECT_TRUE(stitcher.makeImage() == (c.look == Look::terminal ? stacked({page, prompt}) : page))
            << name.toStdString();
    }
}
