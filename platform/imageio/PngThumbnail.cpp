#include "platform/imageio/PngThumbnail.h"

#include <QIODevice>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace kivano::PngThumbnail {

namespace {

// Counts every allocation of one decode, libpng's included, so the peak can be reported.
class MemoryMeter {
public:
    void* allocate(size_t bytes)
    {
        auto* block = static_cast<std::max_align_t*>(std::malloc(sizeof(std::max_align_t) + bytes));
        if (!block)
            return nullptr;
        *reinterpret_cast<size_t*>(block) = bytes;
        charge(qint64(bytes));
        return block + 1;
    }
    void release(void* pointer)
    {
        if (!pointer)
            return;
        auto* block = static_cast<std::max_align_t*>(pointer) - 1;
        charge(-qint64(*reinterpret_cast<size_t*>(block)));
        std::free(block);
    }
    void charge(qint64 bytes)
    {
        current_ += bytes;
        peak_ = std::max(peak_, current_);
    }
    qint64 peak() const { return peak_; }

private:
    qint64 current_ = 0;
    qint64 peak_ = 0;
};

// The running sums of the reduced rows being filled, four channels per pixel, alpha
// premultiplied. A plain image fills one reduced row at a time; an interlaced one revisits every
// row in each pass, so it holds them all.
struct Sums {
    int sourceWidth = 0;
    int sourceHeight = 0;
    QSize size;
    bool hasAlpha = false;
    bool interlaced = false;
    std::vector<quint64> totals;
    std::vector<quint32> passSpans;   // columns of the current pass that fall into each reduced column
    std::vector<png_byte> row;
    std::vector<quint32> columnSpans; // stored columns that fall into each reduced column
    std::vector<quint32> rowSpans;    // stored rows that fall into each reduced row
    int filling = -1;                 // the reduced row a plain image is filling

    int reducedRow(png_uint_32 y) const { return int(qint64(y) * size.height() / sourceHeight); }
    int reducedColumn(png_uint_32 x) const { return int(qint64(x) * size.width() / sourceWidth); }
    quint64* sumsOf(int reducedY)
    {
        return totals.data() + qsizetype(interlaced ? reducedY : 0) * size.width() * 4;
    }
};

struct Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Png() { png_destroy_read_struct(&png, &info, nullptr); }
};

void readData(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

// Everything becomes 8-bit RGB, or RGBA when the file has alpha; true when it has. Opaque rows
// get no filler byte: the sums count them as opaque instead.
bool requestRgb(png_structp png, png_infop info)
{
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    return hasAlpha;
}

// How many stored columns (or rows) fall into each reduced one.
std::vector<quint32> spans(int source, int reduced)
{
    std::vector<quint32> counts(size_t(reduced), 0);
    for (int i = 0; i < source; ++i)
        ++counts[size_t(qint64(i) * reduced / source)];
    return counts;
}

// Adds one decoded row into the sums of its reduced row. The pixels falling into one reduced
// column lie side by side, so each run is summed in registers first (a run of at most a million
// pixels, libpng's width limit, cannot overflow 32 bits).
template <int Channels>
void addPixels(const png_byte* pixel, const quint32* spans, int reducedWidth, quint64* sum)
{
    for (int x = 0; x < reducedWidth; ++x, sum += 4) {
        quint32 red = 0, green = 0, blue = 0, alpha = 0;
        for (quint32 n = spans[x]; n > 0; --n, pixel += Channels) {
            if constexpr (Channels == 4) {
                const unsigned a = pixel[3];
                red += (pixel[0] * a + 127) / 255;
                green += (pixel[1] * a + 127) / 255;
                blue += (pixel[2] * a + 127) / 255;
                alpha += a;
            } else {
                red += pixel[0];
                green += pixel[1];
                blue += pixel[2];
            }
        }
        sum[0] += red;
        sum[1] += green;
        sum[2] += blue;
        sum[3] += Channels == 4 ? alpha : 255u * spans[x];
    }
}

void addRow(Sums& sums, int reducedY)
{
    quint64* target = sums.sumsOf(reducedY);
    const png_byte* row = sums.row.data();
    const quint32* spans = sums.passSpans.data();
    const int width = sums.size.width();
    if (sums.hasAlpha)
        addPixels<4>(row, spans, width, target);
    else
        addPixels<3>(row, spans, width, target);
}

// Writes the means of one reduced row into the image and clears its sums.
void emitRow(Sums& sums, int reducedY, QImage& image)
{
    quint64* sum = sums.sumsOf(reducedY);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(reducedY));
    for (int x = 0; x < sums.size.width(); ++x, sum += 4) {
        const quint64 count = quint64(sums.columnSpans[size_t(x)]) * sums.rowSpans[size_t(reducedY)];
        const auto mean = [&](int channel) { return int((sum[channel] + count / 2) / count); };
        line[x] = qRgba(mean(0), mean(1), mean(2), mean(3));
        std::fill(sum, sum + 4, 0);
    }
}

// One pass of an interlaced image, or the whole of a plain one: rows arrive as sub-images whose
// pixels are spread back to their place in the picture.
void addPass(png_structp png, Sums& sums, int pass, QImage& image)
{
    const png_uint_32 width = png_uint_32(sums.sourceWidth), height = png_uint_32(sums.sourceHeight);
    const png_uint_32 columns = sums.interlaced ? PNG_PASS_COLS(width, pass) : width;
    const png_uint_32 rows = sums.interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0 || rows == 0)
        return;
    std::fill(sums.passSpans.begin(), sums.passSpans.end(), 0);
    for (png_uint_32 c = 0; c < columns; ++c)
        ++sums.passSpans[size_t(sums.reducedColumn(sums.interlaced ? PNG_COL_FROM_PASS_COL(c, pass) : c))];
    for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, sums.row.data(), nullptr);
        const int reducedY = sums.reducedRow(sums.interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r);
        if (!sums.interlaced && reducedY != sums.filling) {
            if (sums.filling >= 0)
                emitRow(sums, sums.filling, image);
            sums.filling = reducedY;
        }
        addRow(sums, reducedY);
    }
}

// Sizes the sums and the image once the header is known.
void prepare(png_structp png, png_infop info, QSize wanted, MemoryMeter& meter, Sums& sums, QImage& image)
{
    sums.sourceWidth = int(png_get_image_width(png, info));
    sums.sourceHeight = int(png_get_image_height(png, info));
    sums.size = QSize(std::clamp(wanted.width(), 1, sums.sourceWidth), std::clamp(wanted.height(), 1, sums.sourceHeight));
    sums.hasAlpha = requestRgb(png, info);
    sums.interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    sums.row.resize(png_get_rowbytes(png, info));
    sums.passSpans.resize(size_t(sums.size.width()));
    sums.totals.assign(size_t(sums.size.width()) * size_t(sums.interlaced ? sums.size.height() : 1) * 4, 0);
    sums.columnSpans = spans(sums.sourceWidth, sums.size.width());
    sums.rowSpans = spans(sums.sourceHeight, sums.size.height());
    image = QImage(sums.size, sums.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    meter.charge(qint64(sums.row.size() + sums.passSpans.size() * sizeof(quint32) + sums.totals.size() * sizeof(quint64)
                        + (sums.columnSpans.size() + sums.rowSpans.size()) * sizeof(quint32))
                 + image.sizeInBytes());
}

// Reads every row into the image. No object with a destructor lives in this frame, since libpng
// reports errors by jumping back to its start.
bool readRows(Png& reader, QIODevice& device, QSize wanted, MemoryMeter& meter, Sums& sums, QImage& image)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &device, readData);
    // A picture shown small is worth more than a checksum over all its pixel data, which costs
    // a tenth of the decode; the chunks' own checksums are still checked.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    prepare(png, info, wanted, meter, sums, image);
    if (image.isNull())
        return false;
    for (int pass = 0; pass < (sums.interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1); ++pass)
        addPass(png, sums, pass, image);
    if (sums.interlaced) {
        for (int y = 0; y < sums.size.height(); ++y)
            emitRow(sums, y, image);
    } else {
        emitRow(sums, sums.filling, image);
    }
    return true;
}

} // namespace

Decoded decode(QIODevice& device, QSize size)
{
    MemoryMeter meter;
    Png reader;
    reader.png = png_create_read_struct_2(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
        [](png_structp, png_const_charp) {}, &meter,
        [](png_structp png, png_alloc_size_t bytes) {
            return static_cast<png_voidp>(static_cast<MemoryMeter*>(png_get_mem_ptr(png))->allocate(bytes));
        },
        [](png_structp png, png_voidp pointer) { static_cast<MemoryMeter*>(png_get_mem_ptr(png))->release(pointer); });
    if (!reader.png)
        return {};
    reader.info = png_create_info_struct(reader.png);
    Sums sums;
    QImage image;
    if (!reader.info || !readRows(reader, device, size, meter, sums, image))
        return {};
    return {image, meter.peak()};
}

} // namespace kivano::PngThumbnail
