#include "platform/vision/GrabCutSegmenter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kivano {

namespace {

// Fraction of the shorter side taken as the border band that shows the background.
constexpr double kBorderBand = 0.04;
constexpr int kBorderClusters = 3;
// Border colours rarer than this share of the band are taken for subjects touching the edge.
constexpr double kRareBorderColour = 0.1;
constexpr int kBorderSamples = 4000;
// Lab distances (8-bit scale): a colour this close to a border colour, or within this many
// spreads of it, looks like background.
constexpr float kMinColourDistance = 12.0f;
constexpr float kSpreads = 2.5f;
constexpr double kMinComponent = 0.005;
// Parts much smaller than the main subject are clutter (buttons, icons), not further subjects.
constexpr double kMinShareOfLargest = 0.25;
constexpr double kMostCovered = 0.97;
// Seeds are found on a copy blurred by this sigma (working pixels): grain and fine texture then
// no longer spread the border's colours over those of the subject.
constexpr double kSeedSmoothing = 2.0;
// An edge is a colour step this many times steeper than the image's usual one (its median),
// and never less than this many Lab units per working pixel: texture and grain then
// make no edges, while the outline of a subject does.
constexpr float kEdgeOverUsual = 4.0f;
constexpr float kMinEdge = 10.0f;
constexpr double kUsualStep = 0.5;
// Gaussian mixtures need a few samples on each side.
constexpr int kMinSeeds = 16;
constexpr double kMattingEps = 0.001 * 255 * 255;
// Side of the squares the edge band is fitted in.
constexpr int kTile = 64;
// grabCut and kmeans draw from this thread's generator; a fixed start keeps cut-outs stable.
constexpr uint64_t kRandomSeed = 0x4b6976616e6fULL;

struct BorderColour {
    cv::Vec3f centre;
    float reach = 0;
};

class Cancelled {};

void check(const std::atomic<bool>& cancelled)
{
    if (cancelled.load())
        throw Cancelled();
}

cv::Mat wrapped(const QImage& rgb)
{
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
}

// The image as BGR, scaled down so its longer side is at most the working side.
cv::Mat workingCopy(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const double factor = std::min(1.0, double(GrabCutSegmenter::kWorkingSide) / std::max(rgb.width(), rgb.height()));
    cv::Mat scaled;
    if (factor < 1.0) {
        const cv::Size size(std::max(1, int(std::lround(rgb.width() * factor))),
                            std::max(1, int(std::lround(rgb.height() * factor))));
        cv::resize(wrapped(rgb), scaled, size, 0, 0, cv::INTER_AREA);
    } else {
        scaled = wrapped(rgb);
    }
    cv::Mat bgr;
    cv::cvtColor(scaled, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

cv::Mat borderBand(cv::Size size)
{
    const int width = std::max(2, int(std::lround(kBorderBand * std::min(size.width, size.height))));
    cv::Mat band(size, CV_8U, cv::Scalar(255));
    const cv::Rect inside(width, width, size.width - 2 * width, size.height - 2 * width);
    if (inside.width > 0 && inside.height > 0)
        band(inside).setTo(0);
    return band;
}

// The common colours of the border band, each with how far its pixels spread around it.
std::vector<BorderColour> borderColours(const cv::Mat& lab, const cv::Mat& band)
{
    std::vector<cv::Point> points;
    cv::findNonZero(band, points);
    const size_t step = std::max<size_t>(1, points.size() / kBorderSamples);
    cv::Mat samples;
    for (size_t i = 0; i < points.size(); i += step)
        samples.push_back(cv::Mat(lab.at<cv::Vec3f>(points[i])).reshape(1, 1));
    const int k = std::min(kBorderClusters, samples.rows);
    cv::Mat labels, centres;
    cv::kmeans(samples, k, labels, cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 20, 0.5), 3,
               cv::KMEANS_PP_CENTERS, centres);
    std::vector<BorderColour> colours;
    for (int c = 0; c < k; ++c) {
        const cv::Vec3f centre(centres.ptr<float>(c));
        int count = 0;
        double squares = 0;
        for (int i = 0; i < samples.rows; ++i) {
            if (labels.at<int>(i) != c)
                continue;
            ++count;
            const cv::Vec3f d = cv::Vec3f(samples.ptr<float>(i)) - centre;
            squares += d.dot(d);
        }
        if (count < kRareBorderColour * samples.rows)
            continue;
        const float spread = float(std::sqrt(squares / count));
        colours.push_back({centre, std::max(kMinColourDistance, kSpreads * spread)});
    }
    return colours;
}

// Pixels whose colour is near one of the border colours.
cv::Mat nearBorderColours(const cv::Mat& lab, const std::vector<BorderColour>& colours)
{
    cv::Mat near(lab.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < lab.rows; ++y) {
        const auto* row = lab.ptr<cv::Vec3f>(y);
        auto* out = near.ptr<uchar>(y);
        for (int x = 0; x < lab.cols; ++x) {
            for (const BorderColour& colour : colours) {
                const cv::Vec3f d = row[x] - colour.centre;
                if (d.dot(d) < colour.reach * colour.reach) {
                    out[x] = 255;
                    break;
                }
            }
        }
    }
    return near;
}

// Of the given pixels, those connected to the border band.
cv::Mat connectedToBand(const cv::Mat& pixels, const cv::Mat& band)
{
    cv::Mat labels;
    const int count = cv::connectedComponents(pixels, labels, 8, CV_32S);
    std::vector<uchar> touches(size_t(count), 0);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            if (band.at<uchar>(y, x) && pixels.at<uchar>(y, x))
                touches[size_t(labels.at<int>(y, x))] = 1;
    cv::Mat connected(pixels.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            if (pixels.at<uchar>(y, x) && touches[size_t(labels.at<int>(y, x))])
                connected.at<uchar>(y, x) = 255;
    return connected;
}

cv::Mat salientPixels(const cv::Mat& bgr)
{
    cv::Mat saliency;
    cv::saliency::StaticSaliencyFineGrained::create()->computeSaliency(bgr, saliency);
    cv::Mat map8;
    cv::normalize(saliency, map8, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::Mat salient;
    cv::threshold(map8, salient, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return salient;
}

// How steeply the colour changes at each pixel, in Lab units per pixel.
cv::Mat colourSteps(const cv::Mat& lab)
{
    std::vector<cv::Mat> channels;
    cv::split(lab, channels);
    cv::Mat squares(lab.size(), CV_32F, cv::Scalar(0));
    for (const cv::Mat& channel : channels) {
        cv::Mat dx, dy;
        cv::Sobel(channel, dx, CV_32F, 1, 0, 3, 0.125);
        cv::Sobel(channel, dy, CV_32F, 0, 1, 3, 0.125);
        squares += dx.mul(dx) + dy.mul(dy);
    }
    cv::Mat steps;
    cv::sqrt(squares, steps);
    return steps;
}

// The pixels between edges, labelled by the region they belong to (4-connected, so a closed
// outline keeps its inside apart).
struct Regions {
    cv::Mat labels;
    int count = 0;
};

Regions regionsBetweenEdges(const cv::Mat& lab)
{
    const cv::Mat steps = colourSteps(lab);
    std::vector<float> values(steps.begin<float>(), steps.end<float>());
    const auto usual = values.begin() + std::ptrdiff_t(kUsualStep * double(values.size() - 1));
    std::nth_element(values.begin(), usual, values.end());
    const float edge = std::max(kMinEdge, kEdgeOverUsual * *usual);
    Regions regions;
    regions.count = cv::connectedComponents(steps <= edge, regions.labels, 4, CV_32S);
    return regions;
}

// The regions holding a pixel of `pixels`.
std::vector<uchar> regionsTouching(const Regions& regions, const cv::Mat& pixels)
{
    std::vector<uchar> touching(size_t(regions.count), 0);
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x)
            if (pixels.at<uchar>(y, x))
                touching[size_t(regions.labels.at<int>(y, x))] = 1;
    touching[0] = 0;
    return touching;
}

cv::Mat inRegions(const Regions& regions, const std::vector<uchar>& chosen)
{
    cv::Mat mask(regions.labels.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (chosen[size_t(regions.labels.at<int>(y, x))])
                mask.at<uchar>(y, x) = 255;
    return mask;
}

// Regions closed off from the border band by edges, of a meaningful size: the inside of an
// outlined subject, whatever colours the background around it holds.
cv::Mat enclosedRegions(const Regions& regions, const cv::Mat& band)
{
    std::vector<uchar> enclosed = regionsTouching(regions, band);
    std::vector<int> sizes(size_t(regions.count), 0);
    for (int y = 0; y < band.rows; ++y)
        for (int x = 0; x < band.cols; ++x)
            ++sizes[size_t(regions.labels.at<int>(y, x))];
    const double smallest = kMinComponent * double(band.total());
    for (int label = 1; label < regions.count; ++label)
        enclosed[size_t(label)] = !enclosed[size_t(label)] && sizes[size_t(label)] >= smallest;
    return inRegions(regions, enclosed);
}

// The graph cut's starting labels, found on a smoothed copy; none when one side has too few
// seeds to model.
std::optional<cv::Mat> seedMask(const cv::Mat& image)
{
    cv::Mat bgr;
    cv::GaussianBlur(image, bgr, cv::Size(), kSeedSmoothing);
    cv::Mat lab8, lab;
    cv::cvtColor(bgr, lab8, cv::COLOR_BGR2Lab);
    lab8.convertTo(lab, CV_32FC3);
    const cv::Mat band = borderBand(bgr.size());
    const cv::Mat near = nearBorderColours(lab, borderColours(lab, band));
    const cv::Mat background = connectedToBand(near, band);
    const cv::Mat salient = salientPixels(bgr);

    cv::Mat mask(bgr.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    // Regions reached from the border's background without crossing an edge are background
    // however unlike its colours they are.
    const Regions regions = regionsBetweenEdges(lab);
    const cv::Mat reached = inRegions(regions, regionsTouching(regions, background & band));
    // Colours unlike the border's are subject seeds; near ones inside the subject only when
    // salient.
    mask.setTo(cv::GC_PR_FGD, ((~near | (salient & ~background)) & ~reached) | enclosedRegions(regions, band));
    mask.setTo(cv::GC_BGD, background & band);
    const int foreground = cv::countNonZero(mask == cv::GC_PR_FGD);
    if (foreground < kMinSeeds || int(mask.total()) - foreground < kMinSeeds)
        return std::nullopt;
    return mask;
}

cv::Mat graphCut(const cv::Mat& bgr, cv::Mat mask, const std::atomic<bool>& cancelled)
{
    cv::Mat backgroundModel, foregroundModel;
    cv::grabCut(bgr, mask, cv::Rect(), backgroundModel, foregroundModel, 1, cv::GC_INIT_WITH_MASK);
    for (int i = 1; i < GrabCutSegmenter::kIterations; ++i) {
        check(cancelled);
        cv::grabCut(bgr, mask, cv::Rect(), backgroundModel, foregroundModel, 1, cv::GC_EVAL);
    }
    return (mask & 1) * 255;
}

// The cut's subjects after smoothing: its components of a meaningful size. Empty when there is
// none, or when they cover nearly everything (no background to remove).
cv::Mat subjects(const cv::Mat& cut)
{
    const int side = std::max(3, (std::min(cut.cols, cut.rows) / 100) | 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side));
    cv::Mat smooth;
    cv::morphologyEx(cut, smooth, cv::MORPH_OPEN, kernel);
    cv::morphologyEx(smooth, smooth, cv::MORPH_CLOSE, kernel);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(smooth, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int label = 1; label < count; ++label)
        largest = std::max(largest, stats.at<int>(label, cv::CC_STAT_AREA));
    const double area = double(cut.total());
    const double smallest = std::max(kMinComponent * area, kMinShareOfLargest * largest);
    cv::Mat kept(cut.size(), CV_8U, cv::Scalar(0));
    double covered = 0;
    for (int label = 1; label < count; ++label) {
        const int size = stats.at<int>(label, cv::CC_STAT_AREA);
        if (size < smallest)
            continue;
        kept.setTo(255, labels == label);
        covered += size;
    }
    if (covered == 0 || covered > kMostCovered * area)
        return {};
    return kept;
}

cv::Rect grownBy(const cv::Rect& rect, int margin)
{
    return cv::Rect(rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin);
}

// One tile of `refinedAlpha`. Where the hard mask does not change within `radius` of the tile,
// its alpha is plain; elsewhere the mask is fitted over the tile's support (the filter reads
// up to two radii away), so the tile comes out as it would from filtering the whole region.
void fitTile(const cv::Mat& guide, const cv::Mat& scaled, const cv::Mat& hard, const cv::Rect& tile, int radius,
             const cv::Mat& kernel, cv::Mat& alpha)
{
    const cv::Rect bounds(0, 0, hard.cols, hard.rows);
    const cv::Rect reach = grownBy(tile, radius) & bounds;
    cv::Mat out = alpha(tile);
    const int set = cv::countNonZero(hard(reach));
    if (set == 0 || set == reach.area()) {
        out.setTo(set == 0 ? 0 : 255);
        return;
    }
    const cv::Rect support = grownBy(tile, 2 * radius) & bounds;
    cv::Mat maskF, fitted;
    scaled(support).convertTo(maskF, CV_32F, 1.0 / 255);
    cv::ximgproc::guidedFilter(guide(support), maskF, fitted, radius, kMattingEps);
    cv::Mat grown, shrunk;
    cv::dilate(hard(reach), grown, kernel);
    cv::erode(hard(reach), shrunk, kernel);
    const cv::Rect inReach = tile - reach.tl();
    fitted(tile - support.tl()).convertTo(out, CV_8U, 255.0);
    out.setTo(0, ~grown(inReach));
    out.setTo(255, shrunk(inReach));
}

// Alpha at full size for the part of the image inside `roi`: the scaled-up mask, its edge band
// fitted to the image's own edges. Only the tiles the band crosses are filtered, in parallel.
cv::Mat refinedAlpha(const QImage& image, const cv::Mat& mask, const QRect& roi, int radius)
{
    cv::Mat full;
    cv::resize(mask, full, cv::Size(image.width(), image.height()), 0, 0, cv::INTER_LINEAR);
    const cv::Mat scaled = full(cv::Rect(roi.x(), roi.y(), roi.width(), roi.height()));
    const cv::Mat hard = scaled > 127;
    const QImage guideImage = image.copy(roi).convertToFormat(QImage::Format_RGB888);
    const cv::Mat guide = wrapped(guideImage);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat alpha(hard.size(), CV_8U);
    const int across = (hard.cols + kTile - 1) / kTile;
    const int down = (hard.rows + kTile - 1) / kTile;
    cv::parallel_for_(cv::Range(0, across * down), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const cv::Rect tile = cv::Rect((i % across) * kTile, (i / across) * kTile, kTile, kTile)
                & cv::Rect(0, 0, hard.cols, hard.rows);
            fitTile(guide, scaled, hard, tile, radius, kernel, alpha);
        }
    });
    return alpha;
}

QRect scaledUp(const cv::Rect& box, const cv::Mat& mask, const QImage& image, int margin)
{
    const double fx = double(image.width()) / mask.cols;
    const double fy = double(image.height()) / mask.rows;
    const QRect rect(QPoint(int(std::floor(box.x * fx)), int(std::floor(box.y * fy))),
                     QPoint(int(std::ceil((box.x + box.width) * fx)) - 1, int(std::ceil((box.y + box.height) * fy)) - 1));
    return rect.adjusted(-margin, -margin, margin, margin) & image.rect();
}

// The source pixels inside `roi` with `alpha` applied, cropped to what stays visible.
SubjectSegmenter::Result composed(const QImage& image, const cv::Mat& alpha, const QRect& roi)
{
    QImage rgba = image.copy(roi).convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return {};
    for (int y = 0; y < rgba.height(); ++y) {
        uchar* row = rgba.scanLine(y);
        const uchar* a = alpha.ptr<uchar>(y);
        for (int x = 0; x < rgba.width(); ++x)
            row[4 * x + 3] = uchar((row[4 * x + 3] * a[x] + 127) / 255);
    }
    cv::Mat visible(rgba.height(), rgba.width(), CV_8UC4, rgba.bits(), size_t(rgba.bytesPerLine()));
    std::vector<cv::Mat> channels;
    cv::split(visible, channels);
    const cv::Rect crop = cv::boundingRect(channels[3]);
    if (crop.empty())
        return {SubjectSegmenter::Status::noSubject, {}, {}, {}};
    const QRect cropped(crop.x, crop.y, crop.width, crop.height);
    return {SubjectSegmenter::Status::subjects, rgba.copy(cropped), roi.topLeft() + cropped.topLeft(), {}};
}

SubjectSegmenter::Result run(const QImage& image, const std::atomic<bool>& cancelled)
{
    cv::theRNG() = cv::RNG(kRandomSeed);
    const cv::Mat bgr = workingCopy(image);
    check(cancelled);
    const std::optional<cv::Mat> seeds = seedMask(bgr);
    if (!seeds)
        return {SubjectSegmenter::Status::noSubject, {}, {}, {}};
    check(cancelled);
    const cv::Mat mask = subjects(graphCut(bgr, *seeds, cancelled));
    if (mask.empty())
        return {SubjectSegmenter::Status::noSubject, {}, {}, {}};
    check(cancelled);
    const double factor = double(image.width()) / bgr.cols;
    const int radius = std::max(2, int(std::lround(2 * factor)));
    const QRect roi = scaledUp(cv::boundingRect(mask), mask, image, 2 * radius + int(std::ceil(factor)));
    return composed(image, refinedAlpha(image, mask, roi, radius), roi);
}

} // namespace

SubjectSegmenter::Result GrabCutSegmenter::cutOut(const QImage& image, const std::atomic<bool>& cancelled) const
{
    if (image.isNull())
        return {};
    try {
        return run(image, cancelled);
    } catch (const Cancelled&) {
        return {};
    } catch (const cv::Exception& error) {
        return {Status::failed, {}, {}, QString::fromStdString(error.err)};
    } catch (const std::exception& error) {
        return {Status::failed, {}, {}, QString::fromUtf8(error.what())};
    }
}

std::shared_ptr<const SubjectSegmenter> SubjectSegmenter::standard()
{
    static const auto segmenter = std::make_shared<const GrabCutSegmenter>();
    return segmenter;
}

} // namespace kivano
