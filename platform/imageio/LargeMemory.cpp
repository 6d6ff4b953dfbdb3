/*
 * Gives out uninitialised memory for whole images, asking for huge pages from 2 MiB up. The image
 * factory takes its pixels from such a block and hands ownership to the QImage.
 */
#include "platform/imageio/LargeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>

namespace kivano {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

Scratch::Scratch(size_t bytes)
{
    if (bytes < kHugePage) {
        // Zero bytes asks for one, so a null pointer can only mean failure.
        data_.reset(static_cast<quint8*>(std::malloc(std::max<size_t>(bytes, 1))));
        return;
    }
    // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data_.reset(static_cast<quint8*>(std::aligned_alloc(kHugePage, rounded)));
    if (data_)
        madvise(data_.get(), rounded, MADV_HUGEPAGE);
}

void Scratch::Free::operator()(quint8* p) const
{
    std::free(p);
}

QImage largeImage(QSize size, QImage::Format format)
{
    const QImage probe(1, 1, format);
    const qsizetype bytesPerLine = qsizetype(size.width()) * probe.depth() / 8;
    // A row of 5 RGB888 pixels is 15 bytes, so Qt pads it itself.
    if (size.isEmpty() || probe.isNull() || bytesPerLine % 4 != 0)
        return QImage(size, format);
    Scratch memory(size_t(bytesPerLine) * size_t(size.height()));
    if (!memory)
        return {};
    quint8* pixels = memory.release();
    return QImage(pixels, size.width(), size.height(), bytesPerLine, format, [](void* p) { std::free(p); }, pixels);
}

} // namespace kivano
