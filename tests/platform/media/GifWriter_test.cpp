#include "platform/media/GifWriter.h"

#include "support/GifReading.h"
#include "support/MovieFixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <gif_lib.h>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// A smooth field of many more colours than one palette holds.
QImage gradient(QSize size, int shift)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 4 + shift) % 256, (y * 4) % 256, (x * 2 + y * 2 + shift) % 256));
    return image;
}

QByteArray gifOf(const QList<QImage>& frames)
{
    QByteArray bytes;
    auto writer = GifWriter::open(frames.first().size(), [&](const char* data, int size) {
        bytes.append(data, size);
        return true;
    }, {});
    EXPECT_TRUE(writer);
    for (const QImage& frame : frames)
        EXPECT_TRUE(writer->addFrame(frame, 10));
    EXPECT_TRUE(writer->finish());
    return bytes;
}

QList<QImage> shown(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.append(frame.convertToFormat(QImage::Format_RGB32));
    return frames;
}

// The largest channel difference over all pixels.
int worstDistance(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, colourDistance(a.pixel(x, y), b.pixel(x, y)));
    return worst;
}

} // namespace

TEST(GifWriter, ScatteredChangesLandWhereTheyWere)
{
    // The second frame changes every other pixel of a band to the colour of another picture
    // there, so a changed pixel put anywhere else shows the wrong colour.
    QImage bars(48, 40, QImage::Format_RGB32);
    for (int x = 0; x < 48; ++x)
        for (int y = 0; y < 40; ++y)
            bars.setPixel(x, y, qRgb((x / 8) * 50, 255 - (y / 20) * 120, 90));
    const struct {
        const char* name;
        QImage first;
        QImage changes;
        int tolerance;
    } cases[] = {
        {"few colours", solidFrame({48, 40}, QColor(240, 240, 240)), bars, 4},
        {"more colours than a palette", gradient({48, 40}, 0), gradient({48, 40}, 100), 24},
    };
    for (const auto& c : cases) {
        QImage second = c.first.copy();
        for (int y = 10; y < 30; ++y)
            for (int x = (y % 2); x < 48; x += 2)
                second.setPixel(x, y, c.changes.pixel(x, y));
        const QList<QImage> frames = shown(gifOf({c.first, second}));
        ASSERT_EQ(frames.size(), 2) << c.name;
        EXPECT_LE(worstDistance(frames[0], c.first), c.tolerance) << c.name;
        EXPECT_LE(worstDistance(frames[1], second), c.tolerance) << c.name;
    }
}

TEST(GifWriter, FramesAreWholeGifBlocksInOrder)
{
    const QList<QImage> source = {gradient({40, 30}, 0), gradient({40, 30}, 60), gradient({40, 30}, 60),
                                  gradient({40, 30}, 120)};
    const QByteArray bytes = gifOf(source);
    // giflib reads every frame back: descriptors, colour tables and pixels where the file says.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    int error = 0;
    GifFileType* gif = openGif(buffer, &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 4);
    for (int i = 0; i < 4; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 10) << i;
        EXPECT_TRUE(gif->SavedImages[i].ImageDesc.ColorMap) << i;
    }
    // The repeated frame changes nothing: a 1×1 transparent box.
    EXPECT_EQ(gif->SavedImages[2].ImageDesc.Width * gif->SavedImages[2].ImageDesc.Height, 1);
    DGifCloseFile(gif, &error);
    EXPECT_EQ(bytes.back(), ';');

    const QList<QImage> frames = shown(bytes);
    ASSERT_EQ(frames.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(worstDistance(frames[i], source[i]), 24) << i;
}

TEST(GifWriter, AFailingOutputStopsTheWriting)
{
    qint64 taken = 0;
    auto writer = GifWriter::open({40, 30}, [&](const char*, int size) {
        taken += size;
        return taken < 400;
    }, {});
    ASSERT_TRUE(writer);
    bool ok = true;
    for (int i = 0; i < 12 && ok; ++i)
        ok = writer->addFrame(gradient({40, 30}, i * 20), 10);
    EXPECT_FALSE(ok && writer->finish());
}

TEST(GifWriter, AFlatPanelAmidManyColoursStaysOneColour)
{
    // A screen's flat panel inside a picture of far more colours than a palette holds takes one
    // colour close to its own, with no speckles of the colours around it.
    const QRect panel(40, 20, 16, 16);
    for (const QColor colour : {QColor(95, 99, 104), QColor(236, 238, 241), QColor(26, 115, 232)}) {
        QImage frame = gradient({96, 64}, 30);
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                frame.setPixel(x, y, colour.rgb());
        const QList<QImage> frames = shown(gifOf({frame}));
        ASSERT_EQ(frames.size(), 1);
        const QImage shownPanel = frames[0].copy(panel);
        EXPECT_EQ(worstDistance(shownPanel, solidFrame(panel.size(), QColor(shownPanel.pixel(0, 0)))), 0)
            << qPrintable(colour.name());
        EXPECT_LE(worstDistance(shownPanel, solidFrame(panel.size(), colour)), 2) << qPrintable(colour.name());
    }
}

TEST(GifWriter, TensOfThousandsOfColoursEachTakeANearPaletteColour)
{
    // Every pixel a colour of its own, then a second frame that changes half of them: each
    // pixel shows a palette colour near its own, wherever it is.
    QImage first(200, 120, QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            first.setPixel(x, y, qRgb(x, y * 2, (x + y) / 2));
    QImage second = first.copy();
    for (int y = 0; y < second.height(); ++y)
        for (int x = y % 2; x < second.width(); x += 2)
            second.setPixel(x, y, qRgb(255 - x, y, 128));
    const QList<QImage> frames = shown(gifOf({first, second}));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_LE(worstDistance(frames[0], first), 24);
    EXPECT_LE(worstDistance(frames[1], second), 24);
}
