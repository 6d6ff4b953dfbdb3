#include "platform/media/GifWriter.h"

#include "core/recording/GifTiming.h"
#include "platform/media/GifLzw.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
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
constexpr int kQuality = 99;
// Screens are flat colours and sharp edges, which dithering only speckles: each colour takes its
// nearest palette colour, every pixel of a colour the same.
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

constexpr quint32 kUnchanged = 0xffffffff;

// Numbers the distinct colours met, from 0 in the order met.
class ColourNumbers {
public:
    ColourNumbers() { resize(kFirstSlotBits); }

    // The number of `colour`, an opaque colour; `isNew` when it had none before.
    quint32 numberOf(QRgb colour, bool& isNew)
    {
        if (2 * (count_ + 1) > slots_.size())
            resize(bits_ + 1);
        Slot& slot = slots_[slotOf(colour)];
        isNew = slot.colour == kFree;
        if (isNew)
            slot = {colour, count_++};
        return slot.number;
    }

private:
    static constexpr int kFirstSlotBits = 12;
    static constexpr QRgb kFree = 0; // no opaque colour
    struct Slot {
        QRgb colour = kFree;
        quint32 number = 0;
    };

    size_t slotOf(QRgb colour) const
    {
        const size_t mask = slots_.size() - 1;
        size_t at = (colour * 2654435761u) >> (32 - bits_);
        while (slots_[at].colour != kFree && slots_[at].colour != colour)
            at = (at + 1) & mask;
        return at;
    }

    void resize(int bits)
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size_t(1) << bits));
        bits_ = bits;
        for (const Slot& slot : old)
            if (slot.colour != kFree)
                slots_[slotOf(slot.colour)] = slot;
    }

    std::vector<Slot> slots_;
    int bits_ = 0;
    quint32 count_ = 0;
};

// The pixels of `box` that differ from `previous` (all of them without one) as their distinct
// colours: each colour once with the number of pixels that show it, and for each pixel of the
// box, row by row, the number of its colour or kUnchanged.
struct Colours {
    std::vector<liq_histogram_entry> distinct;
    std::vector<quint32> ofPixel;
    bool anyUnchanged = false;
};

Colours coloursOf(const QImage& frame, const QImage& previous, QRect box)
{
    Colours colours;
    colours.ofPixel.resize(size_t(box.width()) * size_t(box.height()));
    ColourNumbers numbers;
    quint32* out = colours.ofPixel.data();
    QRgb last = 0; // no opaque colour
    quint32 lastNumber = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(frame.constScanLine(y)) + box.x();
        const auto* before =
            previous.isNull() ? nullptr : reinterpret_cast<const quint32*>(previous.constScanLine(y)) + box.x();
        for (int x = 0; x < box.width(); ++x) {
            const QRgb pixel = src[x] | 0xff000000u;
            if (before && before[x] == src[x]) {
                *out++ = kUnchanged;
                colours.anyUnchanged = true;
                continue;
            }
            if (pixel != last) {
                bool isNew = false;
                last = pixel;
                lastNumber = numbers.numberOf(pixel, isNew);
                if (isNew)
                    colours.distinct.push_back({liq_color{uchar(qRed(pixel)), uchar(qGreen(pixel)), uchar(qBlue(pixel)), 255}, 0});
            }
            ++colours.distinct[lastNumber].count;
            *out++ = lastNumber;
        }
    }
    return colours;
}

// The palette for `colours` and the palette index of each distinct colour, its nearest.
struct Palette {
    std::vector<GifColorType> colors;
    std::vector<GifByteType> ofColour;
    int transparent = kNoTransparency;
};

std::optional<Palette> paletteFor(const Colours& colours)
{
    liq_attr* attr = liq_attr_create();
    liq_histogram* histogram = attr ? liq_histogram_create(attr) : nullptr;
    std::vector<liq_color> distinct(colours.distinct.size());
    std::transform(colours.distinct.begin(), colours.distinct.end(), distinct.begin(),
                   [](const liq_histogram_entry& entry) { return entry.color; });
    liq_image* image = histogram ? liq_image_create_rgba(attr, distinct.data(), int(distinct.size()), 1, 0) : nullptr;
    liq_result* result = nullptr;
    std::optional<Palette> palette;
    if (image) {
        liq_set_speed(attr, kQuantizeSpeed);
        liq_set_quality(attr, 0, kQuality);
        const bool counted = liq_histogram_add_colors(histogram, attr, colours.distinct.data(),
                                                      int(colours.distinct.size()), 0) == LIQ_OK
            && (!colours.anyUnchanged || liq_histogram_add_fixed_color(histogram, liq_color{0, 0, 0, 0}, 0) == LIQ_OK);
        if (counted && liq_histogram_quantize(histogram, attr, &result) == LIQ_OK) {
            liq_set_dithering_level(result, kDithering);
            palette.emplace();
            palette->ofColour.resize(distinct.size());
            if (liq_write_remapped_image(result, image, palette->ofColour.data(), palette->ofColour.size()) != LIQ_OK)
                palette.reset();
        }
    }
    if (palette) {
        const liq_palette* entries = liq_get_palette(result);
        for (unsigned i = 0; i < entries->count; ++i) {
            const liq_color c = entries->entries[i];
            palette->colors.push_back(GifColorType{c.r, c.g, c.b});
            if (c.a < 128 && palette->transparent == kNoTransparency)
                palette->transparent = int(i);
        }
        if (colours.anyUnchanged && palette->transparent == kNoTransparency)
            palette.reset();
    }
    if (result)
        liq_result_destroy(result);
    if (image)
        liq_image_destroy(image);
    if (histogram)
        liq_histogram_destroy(histogram);
    if (attr)
        liq_attr_destroy(attr);
    return palette;
}

// Quantises the box of `frame`; with a previous frame its unchanged pixels become transparent.
// The palette comes from the changed pixels alone, and the unchanged ones take a transparent
// colour kept in the palette for them. A colour is remapped once however many pixels show it.
Quantized quantize(const QImage& frame, const QImage& previous, QRect box)
{
    // Frames are quantised side by side already; libimagequant's own threads would only compete.
    omp_set_num_threads(1);
    Quantized quantized;
    quantized.box = box;
    const Colours colours = coloursOf(frame, previous, box);
    const std::optional<Palette> palette = paletteFor(colours);
    if (!palette)
        return quantized;
    quantized.palette = palette->colors;
    quantized.transparent = palette->transparent;
    quantized.indices.resize(colours.ofPixel.size());
    std::transform(colours.ofPixel.begin(), colours.ofPixel.end(), quantized.indices.begin(), [&](quint32 number) {
        return number == kUnchanged ? GifByteType(palette->transparent) : palette->ofColour[number];
    });
    quantized.ok = true;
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
