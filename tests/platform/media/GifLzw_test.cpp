#include "platform/media/GifLzw.h"

#include "support/GifReading.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kivano;
using namespace kivano::test;

namespace {

void appendShort(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

// A one-frame GIF of `width` × `height` around the compressed indices, with a grey colour table
// of 1 << bits entries.
QByteArray gifAround(const std::vector<std::uint8_t>& indices, int width, int height, int bits)
{
    QByteArray bytes("GIF89a");
    appendShort(bytes, width);
    appendShort(bytes, height);
    bytes.append(3, '\0');
    bytes.append(',');
    appendShort(bytes, 0);
    appendShort(bytes, 0);
    appendShort(bytes, width);
    appendShort(bytes, height);
    bytes.append(char(0x80 | (bits - 1)));
    for (int i = 0; i < (1 << bits); ++i)
        bytes.append(3, char(i));
    GifLzw::append(bytes, indices, std::max(2, bits));
    bytes.append(';');
    return bytes;
}

// The indices giflib reads back from the GIF, or an error.
std::vector<std::uint8_t> decoded(QByteArray bytes, QString* error)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int code = 0;
    GifFileType* gif = openGif(buffer, &code);
    if (!gif) {
        *error = GifErrorString(code);
        return {};
    }
    std::vector<std::uint8_t> indices;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
        *error = GifErrorString(gif->Error);
    } else {
        const SavedImage& image = gif->SavedImages[0];
        indices.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    }
    DGifCloseFile(gif, &code);
    return indices;
}

std::vector<std::uint8_t> randomIndices(size_t count, int colors, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> indices(count);
    for (auto& index : indices)
        index = std::uint8_t(random() % unsigned(colors));
    return indices;
}

// Runs of one colour, as a screen's flat areas give: long strings, each made of the one before.
std::vector<std::uint8_t> runs(size_t count, int colors)
{
    std::vector<std::uint8_t> indices(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = std::uint8_t((i / 700) % size_t(colors));
    return indices;
}

} // namespace

TEST(GifLzw, AnotherDecoderReadsBackEveryIndex)
{
    const struct {
        const char* name;
        int width;
        int height;
        int bits;
        std::vector<std::uint8_t> indices;
    } cases[] = {
        {"one pixel", 1, 1, 1, {1}},
        {"two colours, codes start three bits wide", 7, 3, 1, randomIndices(21, 2, 1)},
        {"a table of 32, a few codes", 40, 30, 5, randomIndices(1200, 32, 2)},
        // Enough strings to fill the 4,096 codes many times over: every width and every reset.
        {"noise of 256 colours", 640, 480, 8, randomIndices(640 * 480, 256, 3)},
        {"noise of 4 colours", 640, 480, 2, randomIndices(640 * 480, 4, 4)},
        {"flat runs", 800, 600, 8, runs(800 * 600, 200)},
        {"one colour everywhere", 800, 600, 8, std::vector<std::uint8_t>(800 * 600, 77)},
    };
    for (const auto& c : cases) {
        QString error;
        const std::vector<std::uint8_t> back = decoded(gifAround(c.indices, c.width, c.height, c.bits), &error);
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << qPrintable(error);
        EXPECT_TRUE(back == c.indices) << c.name;
    }
}

TEST(GifLzw, DataComesInSubBlocksEndedByATerminator)
{
    for (const size_t count : {size_t(1), size_t(5000), size_t(200000)}) {
        QByteArray bytes;
        GifLzw::append(bytes, randomIndices(count, 256, 5), 8);
        ASSERT_GE(bytes.size(), 3) << count;
        EXPECT_EQ(bytes[0], char(8)) << count;
        // Each block's length byte, up to 255, leads to the next; a zero length ends the data exactly.
        qsizetype at = 1;
        while (at < bytes.size() && bytes[at] != 0)
            at += 1 + quint8(bytes[at]);
        EXPECT_EQ(at, bytes.size() - 1) << count;
    }
}
