#include "platform/media/GifWriter.h"

#include "core/GifTiming.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}

namespace kivano {

namespace {

constexpr int kQuantizeSpeed = 7;
constexpr float kDithering = 0.5f;
constexpr int kNoTransparency = -1;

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

} // namespace

struct GifWriter::Encoded {
    QRect box;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
    int transparent = kNoTransparency;
    int centiseconds = 0;
    bool ok = false;
};

namespace {

// Quantises the box of `frame`; with a previous frame its unchanged pixels become transparent.
GifWriter::Encoded quantize(const QImage& frame, const QImage& previous, QRect box, int centiseconds)
{
    GifWriter::Encoded encoded;
    encoded.box = box;
    encoded.centiseconds = centiseconds;
    const int w = box.width();
    const int h = box.height();
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(frame.constScanLine(box.y() + y)) + box.x();
        const auto* before =
            previous.isNull() ? nullptr : reinterpret_cast<const quint32*>(previous.constScanLine(box.y() + y)) + box.x();
        unsigned char* out = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            const quint32 pixel = src[x];
            const bool unchanged = before && before[x] == pixel;
            out[0] = unchanged ? 0 : qRed(pixel);
            out[1] = unchanged ? 0 : qGreen(pixel);
            out[2] = unchanged ? 0 : qBlue(pixel);
            out[3] = unchanged ? 0 : 255;
        }
    }
    liq_attr* attr = liq_attr_create();
    if (!attr)
        return encoded;
    liq_set_speed(attr, kQuantizeSpeed);
    liq_set_quality(attr, 0, 100);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    if (image && liq_image_quantize(image, attr, &result) == LIQ_OK) {
        liq_set_dithering_level(result, kDithering);
        encoded.indices.resize(size_t(w) * size_t(h));
        if (liq_write_remapped_image(result, image, encoded.indices.data(), encoded.indices.size()) == LIQ_OK) {
            const liq_palette* palette = liq_get_palette(result);
            for (unsigned i = 0; i < palette->count; ++i) {
                const liq_color c = palette->entries[i];
                encoded.palette.push_back(GifColorType{c.r, c.g, c.b});
                if (c.a < 128 && encoded.transparent == kNoTransparency)
                    encoded.transparent = int(i);
            }
            encoded.ok = true;
        }
        liq_result_destroy(result);
    }
    if (image)
        liq_image_destroy(image);
    liq_attr_destroy(attr);
    return encoded;
}

// A 1×1 transparent frame that only carries time.
GifWriter::Encoded stillFrame(int centiseconds)
{
    GifWriter::Encoded encoded;
    encoded.box = QRect(0, 0, 1, 1);
    encoded.palette = {GifColorType{0, 0, 0}, GifColorType{0, 0, 0}};
    encoded.indices = {0};
    encoded.transparent = 0;
    encoded.centiseconds = centiseconds;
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

bool putFrame(GifFileType* gif, const GifWriter::Encoded& frame)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = frame.centiseconds;
    control.TransparentColor = frame.transparent == kNoTransparency ? NO_TRANSPARENT_COLOR : frame.transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
        return false;
    std::vector<GifColorType> colors = frame.palette;
    colors.resize(size_t(paddedColorCount(int(colors.size()))), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
    if (!map)
        return false;
    const bool described = EGifPutImageDesc(gif, frame.box.x(), frame.box.y(), frame.box.width(), frame.box.height(),
                                            false, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described)
        return false;
    for (int y = 0; y < frame.box.height(); ++y) {
        auto* row = const_cast<GifPixelType*>(frame.indices.data() + size_t(y) * size_t(frame.box.width()));
        if (EGifPutLine(gif, row, frame.box.width()) != GIF_OK)
            return false;
    }
    return true;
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
    d->failed = d->failed || !frame.ok || !putFrame(d->gif, frame);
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
        d->pending.push_back(std::async(std::launch::deferred, stillFrame, delays.first()));
    else
        d->pending.push_back(std::async(std::launch::async, quantize, image, previous, box, delays.first()));
    for (qsizetype i = 1; i < delays.size(); ++i)
        d->pending.push_back(std::async(std::launch::deferred, stillFrame, delays[i]));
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
