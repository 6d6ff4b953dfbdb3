#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace kivano {

// Screen images as the pictures of a movie's H.264 track: YUV 4:2:0 in BT.709 limited range, at
// the movie's size. Use from one thread at a time.
class PictureConverter {
public:
    explicit PictureConverter(QSize size);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Into `picture`, a writable YUV 4:2:0 frame of the converter's size; false when the
    // conversion cannot be set up.
    bool convert(const QImage& image, AVFrame* picture);
    // A picture of its own, its colours noted on it; null when it cannot be made. Its memory is
    // used again for a later picture once every holder has let it go, from whatever thread.
    std::shared_ptr<AVFrame> convert(const QImage& image);

private:
    std::shared_ptr<AVFrame> freePicture();

    QSize size_;
    QSize sourceSize_; // the images the scaler is made for
    SwsContext* scaler_ = nullptr;
    // Every picture handed out; fresh memory for each would cost page faults on every frame.
    std::vector<std::shared_ptr<AVFrame>> pictures_;
};

} // namespace kivano
