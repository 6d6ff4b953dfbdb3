/*
 * Reads and writes HEIC, HEIF and AVIF in memory through libheif; built without it, the same
 * functions report that nothing is supported. Each call fetches the library's functions, gives up
 * if there are none, and frees the libheif objects it made on return. Reading goes from the bytes
 * to the primary image handle and, for pixels, on to an RGBA plane copied into a QImage. Writing
 * copies the QImage into a libheif image, encodes it into a context and collects the finished file
 * in a byte array.
 */
#include "platform/imageio/HeifCodec.h"

#include "core/capture/ImageImport.h"

#ifdef KIVANO_HAVE_HEIF
#include "platform/imageio/Libheif.h"

#include <cstring>
#include <memory>
#endif

namespace kivano::HeifCodec {

namespace Types = ImageImport::Types;

#ifdef KIVANO_HAVE_HEIF

namespace {

// Null when libheif cannot be loaded: then nothing is readable or writable, as without it.
const Libheif* libheif()
{
    return SystemLibrary::functions<Libheif>();
}

// Each of these is only ever made through a loaded library.
struct ContextDeleter {
    void operator()(heif_context* c) const { libheif()->heif_context_free(c); }
};
// unique_ptr skips its deleter for null, so an empty Handle can be returned and destroyed freely.
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { libheif()->heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { libheif()->heif_image_release(i); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* e) const { libheif()->heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;
using Encoder = std::unique_ptr<heif_encoder, EncoderDeleter>;

// Everything except AVIF counts as HEVC, so canDecode and encode check isHeifType first.
heif_compression_format compression(const QString& type)
{
    return type == Types::avif ? heif_compression_AV1 : heif_compression_HEVC;
}

bool isHeifType(const QString& type)
{
    return type == Types::heic || type == Types::heif || type == Types::avif;
}

// The data must outlive the handle: libheif reads it in place.
Handle primaryImage(const Libheif& heif, const QByteArray& data, Context& context)
{
    // The context belongs to the caller, which declares it before the handle; locals are destroyed
    // in reverse order, so the handle is released first.
    context.reset(heif.heif_context_alloc());
    if (!context)
        return {};
    if (heif.heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr)
            .code
        != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif.heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    return Handle(handle);
}

// libheif passes the file in one or more pieces, which are appended in order. `userdata` is the
// QByteArray that encode gives to heif_context_write.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

bool canDecode(const QString& type)
{
    if (!isHeifType(type))
        return false;
    const Libheif* heif = libheif();
    return heif && heif->heif_have_decoder_for_format(compression(type));
}

std::optional<QSize> size(const QByteArray& data)
{
    const Libheif* heif = libheif();
    if (!heif)
        return std::nullopt;
    Context context;
    const Handle handle = primaryImage(*heif, data, context);
    if (!handle)
        return std::nullopt;
    // The handle already knows its dimensions, so no pixels are decoded for this.
    return QSize(heif->heif_image_handle_get_width(handle.get()), heif->heif_image_handle_get_height(handle.get()));
}

QImage decode(const QByteArray& data, qint64 maxBytes)
{
    const Libheif* heif = libheif();
    if (!heif)
        return {};
    Context context;
    const Handle handle = primaryImage(*heif, data, context);
    if (!handle)
        return {};
    const qint64 width = heif->heif_image_handle_get_width(handle.get());
    const qint64 height = heif->heif_image_handle_get_height(handle.get());
    // RGBA takes 4 bytes a pixel, so 4000 x 3000 needs 48,000,000 bytes. The test comes before
    // decoding, so an image over the limit is turned away before its pixels are unpacked.
    if (width < 1 || height < 1 || width * height * 4 > maxBytes)
        return {};
    heif_image* decoded = nullptr;
    if (heif->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    const Image image(decoded);
    int stride = 0;
    const uint8_t* plane = heif->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Size and stride are taken from the decoded image, since they describe the plane that is
    // about to be read; a row may be longer than 4 x w bytes.
    const int w = heif->heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif->heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w < 1 || h < 1)
        return {};
    // This QImage constructor only wraps the plane, which is freed with `image` on return. copy()
    // gives the result its own memory.
    return QImage(plane, w, h, stride, QImage::Format_RGBA8888).copy();
}

QSet<QString> encodableTypes()
{
    const Libheif* heif = libheif();
    QSet<QString> types;
    // One HEVC encoder serves both heic and heif, so the two are added together.
    if (heif && heif->heif_have_encoder_for_format(heif_compression_HEVC))
        types << Types::heic << Types::heif;
    if (heif && heif->heif_have_encoder_for_format(heif_compression_AV1))
        types << Types::avif;
    return types;
}

std::optional<QByteArray> encode(const QImage& image, const QString& type, int quality)
{
    // A type of another family and a null image are ruled out before the library is asked for; all
    // three failures then meet in the one null check.
    const Libheif* heif = isHeifType(type) && !image.isNull() ? libheif() : nullptr;
    if (!heif)
        return std::nullopt;
    const Context context(heif->heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context
        || heif->heif_context_get_encoder_for_format(context.get(), compression(type), &rawEncoder).code != heif_error_Ok)
        return std::nullopt;
    // Declared after the context, so the encoder is released before it.
    const Encoder encoder(rawEncoder);
    heif->heif_encoder_set_lossy_quality(encoder.get(), quality);

    // An opaque image is stored as three bytes a pixel with no alpha channel. The pixel format,
    // the chroma and rowBytes all have to follow this one choice.
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image* rawImage = nullptr;
    if (heif->heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code
        != heif_error_Ok)
        return std::nullopt;
    const Image heifImage(rawImage);
    if (heif->heif_image_add_plane(heifImage.get(), heif_channel_interleaved, pixels.width(), pixels.height(), 8).code
        != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    uint8_t* plane = heif->heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because each side pads them in its own way: 101 opaque pixels
    // are 303 bytes, which QImage pads to 304, while libheif reports its own stride. Only the 303
    // bytes of pixels are copied.
    const qsizetype rowBytes = qsizetype(pixels.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), size_t(rowBytes));
    // This adds the compressed image to the context; the file itself is put together by
    // heif_context_write below. The two nulls ask for default options and for no handle to the new
    // image.
    if (heif->heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), nullptr, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    QByteArray data;
    heif_writer writer{1, appendTo};
    if (heif->heif_context_write(context.get(), &writer, &data).code != heif_error_Ok)
        return std::nullopt;
    return data;
}

#else

// These give the same answers as a library that cannot be loaded, so callers need no build check
// of their own.
bool canDecode(const QString&) { return false; }
std::optional<QSize> size(const QByteArray&) { return std::nullopt; }
QImage decode(const QByteArray&, qint64) { return {}; }
QSet<QString> encodableTypes() { return {}; }
std::optional<QByteArray> encode(const QImage&, const QString&, int) { return std::nullopt; }

#endif

} // namespace kivano::HeifCodec
