#include "platform/media/GifWriter.h"

#include "core/recording/GifTiming.h"
#include "platform/media/GifLzw.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cstring>
#include <omp.h>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}

namespace kivano {

namespace {

constexpr int kQuantizeSpeed = 7;
// Colours are dropped from a frame's palette only while what it shows stays this close to the
// source (libimagequant's 0-100 scale): a screen's flat areas and text need fewer than 256.
constexpr int kQuality = 98;
// Every pixel of a screen counts the same: a thin line of text matters as much as a flat area.
// (Left to itself, libimagequant weighs pixels by the noise around them, a pass over the whole
// frame that costs more than finding the palette.)
constexpr unsigned char kEveryPixelCounts = 255;
// Screens are flat colours and sharp edges, which dithering only speckles: each pixel takes its
// nearest colour.
constexpr float kDithering = 0.0f;
constexpr int kNoTransparency = -1;
// A frame's graphic control extension and image descriptor, before its colour table.
constexpr qsizetype kFrameHeadBytes = 18;
constexpr char kExtensionIntroducer = '!';
constexpr char kImageSeparator = ',';
constexpr int kControlBytes = 4;
constexpr int kLocalColorTable = 0x80;
// LZW codes start at least this wide, whatever the colour table.
constexpr int kSmallestCodeBits = 2;

int paddedColorCount(int count)
{
    int padded = 2;
    while (padded < count)
        padded *= 2;
    return padded;
}

// The box where `frame` differs from `previous`; empty when nothing changed.
QRect changedBox(const QImage& frame, const QImage& previous)
{
    int top = frame.height(), bottom = -1, left = frame.width(), right = -1;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(previous.constScanLine(y));
        int first = 0;
        while (first < frame.width() && a[first] == b[first])
            ++first;
        if (first == frame.width())
            continue;
        int last = frame.width() - 1;
        while (a[last] == b[last])
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A box of palette indices.
struct Quantized {
    QRect box;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
    int transparent = kNoTransparency;
    bool ok = false;
};

// The pixels of `box` that differ from `previous` (all of them without one), as libimagequant
// takes them, packed in rows of the box's width; the last row is padded with repeats.
struct Pixels {
    std::vector<liq_color> changed;
    std::vector<quint8> isChanged; // for each pixel of the box, row by row
};

Pixels pixelsOf(const QImage& frame, const QImage& previous, QRect box)
{
    Pixels pixels;
    const int w = box.width();
    pixels.isChanged.resize(size_t(w) * size_t(box.height()));
    pixels.changed.resize(pixels.isChanged.size());
    size_t at = 0;
    size_t kept = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(frame.constScanLine(y)) + box.x();
        const auto* before =
            previous.isNull() ? nullptr : reinterpret_cast<const quint32*>(previous.constScanLine(y)) + box.x();
        for (int x = 0; x < w; ++x) {
            const quint32 pixel = src[x];
            const bool changed = !before || before[x] != pixel;
            pixels.isChanged[at++] = changed;
            if (changed)
                pixels.changed[kept++] = liq_color{uchar(qRed(pixel)), uchar(qGreen(pixel)), uchar(qBlue(pixel)), 255};
        }
    }
    pixels.changed.resize(kept);
    while (pixels.changed.size() % size_t(w) != 0)
        pixels.changed.push_back(pixels.changed.back());
    return pixels;
}

// Quantises the box of `frame`; with a previous frame its unchanged pixels become transparent.
// Only the changed pixels are quantised and remapped, packed together; the unchanged ones take a
// transparent colour kept in the palette for them.
Quantized quantize(const QImage& frame, const QImage& previous, QRect box)
{
    // Frames are quantised side by side already; libimagequant's own threads would only compete.
    omp_set_num_threads(1);
    Quantized quantized;
    quantized.box = box;
    const int w = box.width();
    const Pixels pixels = pixelsOf(frame, previous, box);
    liq_attr* attr = liq_attr_create();
    if (!attr)
        return quantized;
    liq_set_speed(attr, kQuantizeSpeed);
    liq_set_quality(attr, 0, kQuality);
    liq_image* image = liq_image_create_rgba(attr, pixels.changed.data(), w, int(pixels.changed.size() / size_t(w)), 0);
    const bool anyUnchanged = std::find(pixels.isChanged.begin(), pixels.isChanged.end(), false) != pixels.isChanged.end();
    std::vector<unsigned char> importance(pixels.changed.size(), kEveryPixelCounts);
    if (image)
        liq_image_set_importance_map(image, importance.data(), importance.size(), LIQ_COPY_PIXELS);
    if (image && anyUnchanged)
        liq_image_add_fixed_color(image, liq_color{0, 0, 0, 0});
    liq_result* result = nullptr;
    std::vector<GifByteType> packed(pixels.changed.size());
    if (image && liq_image_quantize(image, attr, &result) == LIQ_OK) {
        liq_set_dithering_level(result, kDithering);
        if (liq_write_remapped_image(result, image, packed.data(), packed.size()) == LIQ_OK) {
            const liq_palette* palette = liq_get_palette(result);
            for (unsigned i = 0; i < palette->count; ++i) {
                const liq_color c = palette->entries[i];
                quantized.palette.push_back(GifColorType{c.r, c.g, c.b});
                if (c.a < 128 && quantized.transparent == kNoTransparency)
                    quantized.transparent = int(i);
            }
            quantized.ok = !anyUnchanged || quantized.transparent != kNoTransparency;
        }
        liq_result_destroy(result);
    }
    if (image)
        liq_image_destroy(image);
    liq_attr_destroy(attr);
    quantized.indices.resize(pixels.isChanged.size());
    auto next = packed.begin();
    for (size_t i = 0; quantized.ok && i < pixels.isChanged.size(); ++i)
        quantized.indices[i] = pixels.isChanged[i] ? *next++ : GifByteType(quantized.transparent);
    return quantized;
}

// A 1×1 transparent frame that only carries time.
Quantized stillFrame()
{
    Quantized still;
    still.box = QRect(0, 0, 1, 1);
    still.palette = {GifColorType{0, 0, 0}, GifColorType{0, 0, 0}};
    still.indices = {0};
    still.transparent = 0;
    still.ok = true;
    return still;
}

} // namespace

// One frame as it goes into the file: its control block, descriptor, colours and compressed
// pixels, compressed on the thread that quantised it.
struct GifWriter::Encoded {
    QByteArray bytes;
    bool ok = false;
};

namespace {

void appendShort(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

// A graphic control extension, an image descriptor with the frame's own colour table, and the
// compressed pixels.
GifWriter::Encoded encode(const Quantized& frame, int centiseconds)
{
    GifWriter::Encoded encoded;
    if (!frame.ok)
        return encoded;
    const int colors = paddedColorCount(int(frame.palette.size()));
    const int tableBits = std::countr_zero(unsigned(colors));
    const bool transparent = frame.transparent != kNoTransparency;
    QByteArray& bytes = encoded.bytes;
    bytes.reserve(kFrameHeadBytes + 3 * colors + qsizetype(frame.indices.size()));
    bytes.append(char(kExtensionIntroducer));
    bytes.append(char(GRAPHICS_EXT_FUNC_CODE));
    bytes.append(char(kControlBytes));
    bytes.append(char((DISPOSE_DO_NOT << 2) | (transparent ? 1 : 0)));
    appendShort(bytes, centiseconds);
    bytes.append(char(transparent ? frame.transparent : 0));
    bytes.append('\0');
    bytes.append(char(kImageSeparator));
    appendShort(bytes, frame.box.x());
    appendShort(bytes, frame.box.y());
    appendShort(bytes, frame.box.width());
    appendShort(bytes, frame.box.height());
    bytes.append(char(kLocalColorTable | (tableBits - 1)));
    for (const GifColorType& c : frame.palette) {
        bytes.append(char(c.Red));
        bytes.append(char(c.Green));
        bytes.append(char(c.Blue));
    }
    bytes.append(3 * (colors - qsizetype(frame.palette.size())), '\0');
    GifLzw::append(bytes, frame.indices, std::max(kSmallestCodeBits, tableBits));
    encoded.ok = true;
    return encoded;
}

} // namespace

struct GifWriter::Private {
    GifFileType* gif = nullptr;
    Output output;
    Options options;
    QSize size;
    QImage previous;
    std::deque<std::future<Encoded>> pending;
    size_t depth = 2;
    bool failed = false;
};

namespace {

int writeBytes(GifFileType* gif, const GifByteType* data, int size)
{
    auto* output = static_cast<GifWriter::Output*>(gif->UserData);
    return (*output)(reinterpret_cast<const char*>(data), size) ? size : 0;
}

bool putLoopExtension(GifFileType* gif)
{
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

} // namespace

GifWriter::GifWriter(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

GifWriter::~GifWriter()
{
    for (auto& job : d->pending)
        job.wait();
    if (d->gif)
        EGifCloseFile(d->gif, nullptr);
}

std::unique_ptr<GifWriter> GifWriter::open(QSize size, Output output, Options options)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > 65535 || size.height() > 65535)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->output = std::move(output);
    d->options = options;
    d->size = size;
    d->depth = size_t(std::max(2, QThread::idealThreadCount()));
    int error = 0;
    d->gif = EGifOpen(&d->output, writeBytes, &error);
    if (!d->gif)
        return nullptr;
    EGifSetGifVersion(d->gif, true);
    if (EGifPutScreenDesc(d->gif, size.width(), size.height(), 8, 0, nullptr) != GIF_OK
        || (options.loops && !putLoopExtension(d->gif)))
        return nullptr;
    return std::unique_ptr<GifWriter>(new GifWriter(std::move(d)));
}

bool GifWriter::writeOldest()
{
    Encoded frame = d->pending.front().get();
    d->pending.pop_front();
    d->failed = d->failed || !frame.ok || !d->output(frame.bytes.constData(), int(frame.bytes.size()));
    return !d->failed;
}

bool GifWriter::addFrame(const QImage& frame, int centiseconds)
{
    if (d->failed)
        return false;
    QImage image = frame.size() == d->size ? frame : frame.scaled(d->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGB32);
    const QList<int> delays = GifTiming::fieldDelays(centiseconds);
    QRect box = image.rect();
    QImage previous;
    if (d->options.differences && !d->previous.isNull()) {
        previous = d->previous;
        box = changedBox(image, previous);
    }
    if (box.isEmpty())
        d->pending.push_back(std::async(std::launch::deferred, [delay = delays.first()] { return encode(stillFrame(), delay); }));
    else
        d->pending.push_back(std::async(std::launch::async, [image, previous, box, delay = delays.first()] {
            return encode(quantize(image, previous, box), delay);
        }));
    for (qsizetype i = 1; i < delays.size(); ++i)
        d->pending.push_back(std::async(std::launch::deferred, [delay = delays[i]] { return encode(stillFrame(), delay); }));
    d->previous = image;
    ++added_;
    while (d->pending.size() > d->depth)
        if (!writeOldest())
            return false;
    return true;
}

bool GifWriter::finish()
{
    while (!d->pending.empty())
        if (!writeOldest())
            return false;
    int error = 0;
    const bool closed = EGifCloseFile(d->gif, &error) == GIF_OK;
    d->gif = nullptr;
    return closed && added_ > 0;
}

} // namespace kivano
