#include "core/capture/Stitcher.h"

#include <QColorSpace>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kivano {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr int kCoarseStep = 4;
constexpr int kFineStep = 2;
constexpr int kCoarseMinimumRows = 4;
constexpr int kFineMinimumRows = 8;
// The fine search looks this far either side of the best coarse offset.
constexpr int kFineReach = 4;
// A challenger's quick look over fewer rows may come out this much worse than its full measure.
constexpr double kChallengeSlack = 2.0;

bool isWorkingFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// Frames are kept as 32-bit pixels, so rows copy as plain bytes.
QImage inFormat(const QImage& frame, QImage::Format format)
{
    return frame.format() == format ? frame : frame.convertToFormat(format);
}

QImage::Format workingFormat(const QImage& frame)
{
    return isWorkingFormat(frame.format()) ? frame.format() : QImage::Format_ARGB32_Premultiplied;
}

// Grey of a pixel, times 256.
inline quint32 luminance(QRgb pixel)
{
    return 77u * qRed(pixel) + 150u * qGreen(pixel) + 29u * qBlue(pixel);
}

// The source pixels of one signature column. Column c covers pixels c·W/64 to (c + 1)·W/64,
// counted in 64ths of a pixel so that every column edge is a whole number: the pixels between
// `first` and `last` count fully, the two a column edge cuts count by the part inside.
struct Span {
    int first = 0;
    int last = 0;          // first == last when the column lies within one pixel
    quint32 firstWeight = 0;
    quint32 lastWeight = 0;
};

std::vector<Span> columnSpans(int width)
{
    std::vector<Span> spans(Stitcher::kSignatureColumns);
    for (int c = 0; c < Stitcher::kSignatureColumns; ++c) {
        const qint64 from = qint64(c) * width;
        const qint64 to = from + width;
        Span& span = spans[size_t(c)];
        span.first = int(from / Stitcher::kSignatureColumns);
        span.last = int((to - 1) / Stitcher::kSignatureColumns);
        if (span.first == span.last) {
            span.firstWeight = quint32(to - from);
            continue;
        }
        span.firstWeight = quint32((span.first + 1) * qint64(Stitcher::kSignatureColumns) - from);
        span.lastWeight = quint32(to - span.last * qint64(Stitcher::kSignatureColumns));
    }
    return spans;
}

quint64 columnSum(const QRgb* pixels, const Span& span)
{
    quint64 sum = quint64(span.firstWeight) * luminance(pixels[span.first]);
    if (span.last == span.first)
        return sum;
    quint64 whole = 0;
    for (int x = span.first + 1; x < span.last; ++x)
        whole += luminance(pixels[x]);
    return sum + whole * Stitcher::kSignatureColumns + quint64(span.lastWeight) * luminance(pixels[span.last]);
}

int horizontalVariation(const quint8* row)
{
    int sum = 0;
    for (int c = 0; c + 1 < Stitcher::kComparedColumns; ++c)
        sum += std::abs(int(row[c]) - int(row[c + 1]));
    return sum;
}

// The mean difference per grey sample at offset d, over every `step`-th row of the band: current
// row r against previous row r + d, where either of the two carries detail. Infinite with fewer
// than `minimumRows` rows, or as soon as the running sum passes `bound`.
double offsetError(const Stitcher::Signature& previous, const Stitcher::Signature& current, int bandStart,
                   int bandEnd, int d, int step, int minimumRows, std::optional<qint64> bound)
{
    qint64 sum = 0;
    int count = 0;
    for (int r = bandStart; r < bandEnd - d; r += step) {
        if (!previous.textured[size_t(r + d)] && !current.textured[size_t(r)])
            continue;
        sum += Stitcher::rowDistance(current.row(r), previous.row(r + d));
        ++count;
        if (bound && sum > *bound)
            return kInfinite;
    }
    if (count < minimumRows)
        return kInfinite;
    return double(sum) / (double(count) * Stitcher::kComparedColumns);
}

// A candidate that passes this sum cannot beat the best error so far.
std::optional<qint64> abandonBound(int band, int d, int step, double bestError)
{
    if (!std::isfinite(bestError))
        return std::nullopt;
    return (qint64((band - d) / step) + 1) * qint64(std::floor(bestError * Stitcher::kComparedColumns));
}

// Lines of text that look alike match closely at a wrong whole number of lines, while on sharp
// text the true offset leaves no trace at the coarse offsets beside it. So every offset the fine
// search left out is looked at over every fourth row, abandoned once it cannot come near the
// winner (or the largest error a match may have); one that can is measured over every second row
// and takes the winner's place when it does better.
void challenge(const Stitcher::Signature& previous, const Stitcher::Signature& current, int bandStart, int bandEnd,
               int d, Stitcher::Offset& winner)
{
    const int band = bandEnd - bandStart;
    const double reach = std::min(kChallengeSlack * winner.error, Stitcher::kMaximumError);
    if (!std::isfinite(offsetError(previous, current, bandStart, bandEnd, d, kCoarseStep, kCoarseMinimumRows,
                                   abandonBound(band, d, kCoarseStep, reach))))
        return;
    const double error = offsetError(previous, current, bandStart, bandEnd, d, kFineStep, kFineMinimumRows,
                                     abandonBound(band, d, kFineStep, std::min(winner.error, Stitcher::kMaximumError)));
    if (error < winner.error)
        winner = {d, error};
}

bool sameRows(const Stitcher::Signature& a, const Stitcher::Signature& b, int from, int to)
{
    for (int r = from; r < to; ++r)
        if (Stitcher::rowDistance(a.row(r), b.row(r)) > Stitcher::kRowMatch)
            return false;
    return true;
}

void copyRowsInto(QImage& target, int targetRow, const QImage& source, int sourceRow, int count)
{
    const size_t bytes = size_t(source.width()) * 4;
    for (int i = 0; i < count; ++i)
        std::memcpy(target.scanLine(targetRow + i), source.constScanLine(sourceRow + i), bytes);
}

} // namespace

Stitcher::Stitcher(Environment environment) : environment_(std::move(environment))
{
    if (!environment_.allocate)
        environment_.allocate = [](QSize size, QImage::Format format) { return QImage(size, format); };
}

int Stitcher::rowDistance(const quint8* a, const quint8* b)
{
#ifdef __SSE2__
    const auto load = [](const quint8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i lastMasked = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0);
    __m128i sums = _mm_sad_epu8(load(a), load(b));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(load(a + 16), load(b + 16)));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(load(a + 32), load(b + 32)));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(load(a + 48), lastMasked),
                                            _mm_and_si128(load(b + 48), lastMasked)));
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int sum = 0;
    for (int c = 0; c < kComparedColumns; ++c)
        sum += std::abs(int(a[c]) - int(b[c]));
    return sum;
#endif
}

Stitcher::Signature Stitcher::signature(const QImage& input)
{
    const QImage frame = inFormat(input, workingFormat(input));
    const int width = frame.width();
    const int rows = frame.height();
    Signature signature;
    signature.values.assign(size_t(rows) * kSignatureColumns, 0);
    signature.textured.assign(size_t(rows), 0);
    if (width <= 0 || rows <= 0)
        return signature;
    const std::vector<Span> spans = columnSpans(width);
    const quint64 columnWeight = quint64(width) * 256;
    for (int r = 0; r < rows; ++r) {
        const auto* pixels = reinterpret_cast<const QRgb*>(frame.constScanLine(r));
        quint8* out = signature.values.data() + size_t(r) * kSignatureColumns;
        for (int c = 0; c < kSignatureColumns; ++c)
            out[c] = quint8((columnSum(pixels, spans[size_t(c)]) + columnWeight / 2) / columnWeight);
    }
    for (int r = 0; r < rows; ++r) {
        const bool across = horizontalVariation(signature.row(r)) >= kTexture;
        const bool down = r + 1 < rows && rowDistance(signature.row(r), signature.row(r + 1)) >= kTexture;
        signature.textured[size_t(r)] = across || down;
    }
    return signature;
}

std::optional<Stitcher::Offset> Stitcher::bestOffset(const Signature& previous, const Signature& current,
                                                     int bandStart, int bandEnd)
{
    const int band = bandEnd - bandStart;
    const int margin = band < 80 ? 16 : band / 5;
    const int maxShift = band - margin;
    if (maxShift <= 0)
        return std::nullopt;

    int best = 0;
    double bestError =
        offsetError(previous, current, bandStart, bandEnd, 0, kCoarseStep, kCoarseMinimumRows, std::nullopt);
    for (int d = kCoarseStep; d <= maxShift; d += kCoarseStep) {
        const double error = offsetError(previous, current, bandStart, bandEnd, d, kCoarseStep, kCoarseMinimumRows,
                                         abandonBound(band, d, kCoarseStep, bestError));
        if (error < bestError) {
            best = d;
            bestError = error;
        }
    }
    if (!std::isfinite(bestError))
        return std::nullopt;

    const int coarse = best;
    const int lo = std::max(coarse - kFineReach, 0);
    const int hi = std::min(maxShift, coarse + kFineReach);
    bestError =
        offsetError(previous, current, bandStart, bandEnd, coarse, kFineStep, kFineMinimumRows, std::nullopt);
    for (int d = lo; d <= hi; ++d) {
        if (d == coarse)
            continue;
        const double error = offsetError(previous, current, bandStart, bandEnd, d, kFineStep, kFineMinimumRows,
                                         abandonBound(band, d, kFineStep, bestError));
        if (error < bestError) {
            best = d;
            bestError = error;
        }
    }
    Offset winner{best, bestError};
    // An exact match cannot be beaten.
    for (int d = 0; d <= maxShift && winner.error > 0; ++d)
        if (d < lo || d > hi)
            challenge(previous, current, bandStart, bandEnd, d, winner);
    if (winner.error < kMaximumError)
        return winner;
    return std::nullopt;
}

int Stitcher::fixedRows(const Signature& current, bool fromBottom) const
{
    const int rows = frameHeight_;
    if (rows < 3)
        return 0;
    int count = 0;
    while (count < rows / 3) {
        const int r = fromBottom ? rows - 1 - count : count;
        if (rowDistance(previousSignature_->row(r), current.row(r)) > kRowMatch)
            break;
        ++count;
    }
    return count;
}

Stitcher::Result Stitcher::add(const QImage& input)
{
    const QImage frame = inFormat(input, firstFrame_.isNull() ? workingFormat(input) : firstFrame_.format());
    if (firstFrame_.isNull()) {
        firstFrame_ = frame;
        lastFrame_ = frame;
        width_ = frame.width();
        frameHeight_ = frame.height();
        height_ = frame.height();
        frameCount_ = 1;
        previousSignature_ = signature(frame);
        return Result::of(Result::Kind::started);
    }
    if (frame.width() != width_ || frame.height() != frameHeight_)
        return Result::of(Result::Kind::lost);
    if (height_ >= kHeightLimit)
        return Result::of(Result::Kind::limit);

    Signature current = signature(frame);
    const int top = fixedRows(current, false);
    const int bottom = fixedRows(current, true);
    const int bandEnd = frameHeight_ - bottom;
    if (bandEnd - top < kMinimumBand || sameRows(*previousSignature_, current, top, bandEnd))
        return Result::of(Result::Kind::unchanged);

    const std::optional<Offset> offset = bestOffset(*previousSignature_, current, top, bandEnd);
    if (!offset) {
        log(QStringLiteral("stitch lost: no match top=%1 bottom=%2").arg(top).arg(bottom));
        return Result::of(Result::Kind::lost);
    }
    const int footer = footerRows_.value_or(bottom);
    const int cut = frameHeight_ - footer;
    if (cut - top < offset->dy) {
        log(QStringLiteral("stitch lost: dy=%1 cut=%2 top=%3").arg(offset->dy).arg(cut).arg(top));
        return Result::of(Result::Kind::lost);
    }
    if (offset->dy == 0) {
        previousSignature_ = std::move(current);
        lastFrame_ = frame;
        return Result::of(Result::Kind::unchanged);
    }
    log(QStringLiteral("stitch dy=%1 error=%2 top=%3 bottom=%4 cut=%5")
            .arg(offset->dy)
            .arg(offset->error, 0, 'f', 6)
            .arg(top)
            .arg(bottom)
            .arg(cut));
    // Nothing moves on until the strip is safely copied: a frame whose strip is lost leaves the
    // last placed frame in charge, and the next frame brings the missing rows with its own.
    QImage strip = copyRows(frame, cut - offset->dy, offset->dy);
    if (strip.isNull())
        return Result::of(Result::Kind::lost);
    previousSignature_ = std::move(current);
    lastFrame_ = frame;
    footerRows_ = footer;
    strips_.push_back(std::move(strip));
    height_ += offset->dy;
    ++frameCount_;
    return Result::appended(offset->dy);
}

QImage Stitcher::copyRows(const QImage& frame, int from, int count) const
{
    if (count <= 0)
        return {};
    QImage strip = environment_.allocate(QSize(frame.width(), count), frame.format());
    if (strip.isNull())
        return {};
    copyRowsInto(strip, 0, frame, from, count);
    return strip;
}

QImage Stitcher::makeImage() const
{
    if (firstFrame_.isNull())
        return {};
    const int footer = footerRows_.value_or(0);
    const int head = frameHeight_ - footer;
    QImage image = environment_.allocate(QSize(width_, height_), firstFrame_.format());
    if (image.isNull())
        return {};
    copyRowsInto(image, 0, firstFrame_, 0, head);
    int row = head;
    for (const QImage& strip : strips_) {
        copyRowsInto(image, row, strip, 0, strip.height());
        row += strip.height();
    }
    copyRowsInto(image, row, lastFrame_, frameHeight_ - footer, footer);
    if (firstFrame_.colorSpace().isValid())
        image.setColorSpace(firstFrame_.colorSpace());
    return image;
}

void Stitcher::log(const QString& line) const
{
    if (environment_.log)
        environment_.log(line);
}

} // namespace kivano
