#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <cstddef>
#include <memory>

namespace kivano {

// Memory for a whole image, in huge pages where the kernel offers them: tens of megabytes of
// fresh small pages cost a page fault each, which dominates on virtual machines.
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(size_t bytes);
    quint8* data() const { return data_.get(); }
    explicit operator bool() const { return data_ != nullptr; }
    // Hands the memory over; free it with std::free.
    quint8* release() { return data_.release(); }

private:
    struct Free {
        void operator()(quint8* p) const;
    };
    std::unique_ptr<quint8, Free> data_;
};

// An image of that size and format (uninitialised) whose pixels live in such memory; null
// when it cannot be had.
QImage largeImage(QSize size, QImage::Format format);

} // namespace kivano
