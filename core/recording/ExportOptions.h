#pragma once

#include <QSizeF>
#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kivano {

// The choices of one export of a video or GIF capture: what kind of file, at what size, with or
// without sound, and for a GIF its frame rate and width. The trim editor edits them and the
// exporter obeys them; they are stored in trim documents.
struct ExportOptions {
    enum class Format { mp4, gif };
    enum class VideoSize { original, oneX, hd720 };

    static constexpr std::array allFormats = {Format::mp4, Format::gif};
    static constexpr std::array allVideoSizes = {VideoSize::original, VideoSize::oneX, VideoSize::hd720};
    // The GIF frame rates and widths the trim editor offers; a width of 0 is the source's own.
    static constexpr std::array gifFPSChoices = {10, 15, 20, 30};
    static constexpr std::array gifWidthChoices = {480, 640, 800, 1280, 0};

    Format format = Format::mp4;
    VideoSize videoSize = VideoSize::original;
    bool includesAudio = true;
    int gifFPS = 15;
    int gifWidth = 1280; // pixels; 0 keeps the source's width

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

    static QString name(Format format);
    static QString name(VideoSize size);
    static std::optional<Format> formatNamed(const QString& name);
    static std::optional<VideoSize> videoSizeNamed(const QString& name);

    // {"format", "videoSize", "includesAudio", "gifFPS", "gifWidth"} in that order.
    nlohmann::ordered_json toJson() const;
    // Every key required with its own type; an integer may be written 2.0 but not 2.5. A frame
    // rate outside 1...100 or a width outside 0...65535 (what a GIF can hold) is refused too.
    static std::optional<ExportOptions> fromJson(const nlohmann::json& value);

    // The pixel size of an MP4 export of a source of `source` pixels at `scale` pixels per
    // point: original keeps it, oneX divides by the scale, hd720 fits it into 1280 × 720.
    // Never enlarged; a reduced size is rounded to even sides of at least 16.
    static QSizeF videoPixelSize(VideoSize size, QSizeF source, qint64 scale);

    // The largest width of a GIF made from a source `sourceWidth` pixels wide at `scale` pixels
    // per point: the width choice counts in points of the source (at least 16), while 0 keeps
    // every pixel.
    static int gifMaxWidth(int gifWidth, int sourceWidth, qint64 scale);
};

} // namespace kivano
