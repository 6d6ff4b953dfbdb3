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
    std::vector<quint64> channels;
    std::vector<int> columnOf; // reduced column of each column of the current pass
    std::vector<png_byte> row;
    std::vector<quint32> columnSpans; // stored columns that fall into each reduced column
    std::vector<quint32> rowSpans;    // stored rows that fall into each reduced row
    int filling = -1;                 // the reduced row a plain image is filling

    int reducedRow(png_uint_32 y) const { return int(qint64(y) * size.height() / sourceHeight); }
    int reducedColumn(png_uint_32 x) const { return int(qint64(x) * size.width() / sourceWidth); }
    quint64* sumsOf(int reducedY)
    {
        return channels.data() + qsizetype(interlaced ? reducedY : 0) * size.width() * 4;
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

// Everything becomes 8-bit RGBA (opaque images get a filler alpha); true when the file has alpha.
bool requestRgba(png_structp png, png_infop info)
{
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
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

void addRow(Sums& sums, int reducedY, png_uint_32 columns)
{
    quint64* target = sums.sumsOf(reducedY);
    const png_byte* pixel = sums.row.data();
    for (png_uint_32 c = 0; c < columns; ++c, pixel += 4) {
        quint64* sum = target + sums.columnOf[c] * 4;
        const unsigned alpha = pixel[3];
        if (sums.hasAlpha) {
            sum[0] += (pixel[0] * alpha + 127) / 255;
            sum[1] += (pixel[1] * alpha + 127) / 255;
            sum[2] += (pixel[2] * alpha + 127) / 255;
        } else {
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
        }
        sum[3] += alpha;
    }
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
    for (png_uint_32 c = 0; c < columns; ++c)
        sums.columnOf[c] = sums.reducedColumn(sums.interlaced ? PNG_COL_FROM_PASS_COL(c, pass) : c);
    for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, sums.row.data(), nullptr);
        const int reducedY = sums.reducedRow(sums.interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r);
        if (!sums.interlaced && reducedY != sums.filling) {
            if (sums.filling >= 0)
                emitRow(sums, sums.filling, image);
            sums.filling = reducedY;
        }
        addRow(sums, reducedY, columns);
    }
}

// Sizes the sums and the image once the header is known.
void prepare(png_structp png, png_infop info, QSize wanted, MemoryMeter& meter, Sums& sums, QImage& image)
{
    sums.sourceWidth = int(png_get_image_width(png, info));
    sums.sourceHeight = int(png_get_image_height(png, info));
    sums.size = QSize(std::clamp(wanted.width(), 1, sums.sourceWidth), std::clamp(wanted.height(), 1, sums.sourceHeight));
    sums.hasAlpha = requestRgba(png, info);
    sums.interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    sums.row.resize(png_get_rowbytes(png, info));
    sums.columnOf.resize(size_t(sums.sourceWidth));
    sums.channels.assign(size_t(sums.size.width()) * size_t(sums.interlaced ? sums.size.height() : 1) * 4, 0);
    sums.columnSpans = spans(sums.sourceWidth, sums.size.width());
    sums.rowSpans = spans(sums.sourceHeight, sums.size.height());
    image = QImage(sums.size, sums.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    meter.charge(qint64(sums.row.size() + sums.columnOf.size() * sizeof(int) + sums.channels.size() * sizeof(quint64)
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
