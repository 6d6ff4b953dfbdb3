#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kivano {

// Turns the frames of one screen region, taken while the page under it scrolls down, into one
// tall image. Each frame is compared with the last placed one through a reduced grey form of
// its rows: rows that stay put at the top and bottom (a toolbar, a fixed footer) are found, the
// distance the content between them moved up is searched coarse to fine, and only the rows
// newly revealed above the footer are kept, as a strip. The tall image is the head of the first
// frame, the strips in order and the footer of the last placed frame.
// Not safe for concurrent use: one thread at a time (the scrolling capture's serial queue).
class Stitcher {
public:
    static constexpr int kSignatureColumns = 64;
    // Column 63 never takes part in a comparison.
    static constexpr int kComparedColumns = 63;
    // Two rows match when their distance is at most this.
    static constexpr int kRowMatch = 63;
    // A row with this much variation, across or to the row below, carries detail to compare.
    static constexpr int kTexture = 64;
    // A moving band of fewer rows is too small to judge.
    static constexpr int kMinimumBand = 25;
    // Frames are ignored once the tall image is this high; the last strip may pass it.
    static constexpr int kHeightLimit = 30000;
    // A best match with this mean difference per grey sample, or more, is no match.
    static constexpr double kMaximumError = 6.0;

    // The reduced form of one frame: each pixel row averaged down to 64 grey samples.
    struct Signature {
        std::vector<quint8> values; // 64 per row, row 0 at the top
        std::vector<quint8> textured; // per row: 1 when it carries enough detail to compare

        int rows() const { return int(textured.size()); }
        const quint8* row(int r) const { return values.data() + size_t(r) * kSignatureColumns; }
    };

    struct Result {
        enum class Kind {
            appended,  // a strip of `rows` rows was appended
            started,   // the first frame
            unchanged, // nothing moved, the band was too small, or the best offset is 0
            lost,      // the frame cannot be placed
            limit,     // the tall image reached its maximum height; the frame was ignored
        };
        Kind kind = Kind::unchanged;
        int rows = 0;

        static Result appended(int rows) { return {Kind::appended, rows}; }
        static Result of(Kind kind) { return {kind, 0}; }
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct Offset {
        int dy = 0;       // rows the content moved up
        double error = 0; // mean absolute difference per grey sample
    };

    struct Environment {
        // Makes an empty image for a strip or the tall image; a null image when memory is short.
        std::function<QImage(QSize, QImage::Format)> allocate;
        // The capture log, at the informational level.
        std::function<void(const QString&)> log;
    };

    explicit Stitcher(Environment environment = {});

    // Takes one frame: the full-resolution pixels of the region, the same region every time.
    Result add(const QImage& frame);
    // The tall image made of what was added; null before the first frame or when it cannot be
    // allocated. Changes nothing.
    QImage makeImage() const;

    // Frames that contributed: 1 after the first, one more for each strip.
    int frameCount() const { return frameCount_; }
    // The tall image's height so far: the frame height plus every strip.
    int height() const { return height_; }
    int width() const { return width_; }
    int frameHeight() const { return frameHeight_; }
    // The fixed rows at the bottom, settled by the first strip.
    std::optional<int> footerRows() const { return footerRows_; }

    static Signature signature(const QImage& frame);
    // Distance of two signature rows: the sum of absolute differences over columns 0 to 62.
    static int rowDistance(const quint8* a, const quint8* b);
    // How far the content of rows bandStart to bandEnd moved up from `previous` to `current`;
    // none without a convincing match.
    static std::optional<Offset> bestOffset(const Signature& previous, const Signature& current, int bandStart,
                                            int bandEnd);

private:
    // How many rows from the top (or from the bottom) match the same rows of the previous
    // frame, at most a third of the frame.
    int fixedRows(const Signature& current, bool fromBottom) const;
    QImage copyRows(const QImage& frame, int from, int count) const;
    void log(const QString& line) const;

    Environment environment_;
    int frameCount_ = 0;
    int height_ = 0;
    int width_ = 0;
    int frameHeight_ = 0;
    QImage firstFrame_;
    QImage lastFrame_;
    std::optional<Signature> previousSignature_;
    std::optional<int> footerRows_;
    std::vector<QImage> strips_;
};

} // namespace kivano
