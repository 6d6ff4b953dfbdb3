#include "platform/media/PictureConverter.h"

#include "platform/media/ScreenPixelsToYuv.h"

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace kivano {

PictureConverter::PictureConverter(QSize size)
    : size_(size)
{
}

PictureConverter::~PictureConverter()
{
    sws_freeContext(scaler_);
}

bool PictureConverter::convert(const QImage& image, AVFrame* picture)
{
    const QImage source = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    if (source.size() == size_) {
        // A recording's every frame: ours costs about a third of swscale's.
        screenPixelsToYuv(reinterpret_cast<const uint32_t*>(source.constBits()), int(source.bytesPerLine() / 4),
                          size_, picture->data, picture->linesize);
        return true;
    }
    if (!scaler_ || source.size() != sourceSize_) {
        sws_freeContext(scaler_);
        sourceSize_ = source.size();
        // Chroma read from every pixel, then filtered down: swscale's default half-width chroma
        // input runs without vector code for 32-bit RGB and makes each frame cost about a half more.
        scaler_ = sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGR0, size_.width(), size_.height(),
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (!scaler_)
            return false;
        // swscale assumes BT.601 unless told: screen RGB is full range, the movie BT.709 limited.
        // Told once: asking swscale for a cached scaler after this builds a new one every time.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scaler_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    const uint8_t* planes[1] = {source.constBits()};
    const int strides[1] = {int(source.bytesPerLine())};
    sws_scale(scaler_, planes, strides, 0, source.height(), picture->data, picture->linesize);
    return true;
}

std::shared_ptr<AVFrame> PictureConverter::convert(const QImage& image)
{
    std::shared_ptr<AVFrame> picture = freePicture();
    if (!picture || !convert(image, picture.get()))
        return nullptr;
    return picture;
}

std::shared_ptr<AVFrame> PictureConverter::freePicture()
{
    for (const std::shared_ptr<AVFrame>& picture : pictures_)
        if (picture.use_count() == 1) {
            // Whoever let go last had finished reading it.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (av_frame_is_writable(picture.get()))
                return picture;
        }
    std::shared_ptr<AVFrame> picture(av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!picture)
        return nullptr;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size_.width();
    picture->height = size_.height();
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    pictures_.push_back(picture);
    return picture;
}

} // namespace kivano
