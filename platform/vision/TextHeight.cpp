#include "platform/vision/TextHeight.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace kivano::TextHeight {

namespace {

// Strokes whose outline contrast is below this are shading, not text.
constexpr double kEdgeContrast = 48;
// Letters and words of a line are joined across gaps up to this wide.
constexpr int kLetterGap = 9;
// Straight outlines at least this long are rules and frames, which would join the lines they
// run beside; strokes of text are shorter up to sizes of about 70 pixels.
constexpr int kLongestStroke = 60;
// Runs shorter or flatter than this are rules, borders or specks.
constexpr int kLowestLine = 5;

cv::Mat structure(int width, int height)
{
    return cv::getStructuringElement(cv::MORPH_RECT, {width, height});
}

// The outlines of the strokes with the rules and frames taken out.
cv::Mat strokeOutlines(const cv::Mat& page)
{
    cv::Mat outlines, across, down;
    cv::morphologyEx(page, outlines, cv::MORPH_GRADIENT, structure(3, 3));
    cv::threshold(outlines, outlines, kEdgeContrast, 255, cv::THRESH_BINARY);
    cv::morphologyEx(outlines, across, cv::MORPH_OPEN, structure(kLongestStroke, 1));
    cv::morphologyEx(outlines, down, cv::MORPH_OPEN, structure(1, kLongestStroke));
    return outlines - (across | down);
}

} // namespace

int medianLineHeight(const QImage& grey)
{
    const cv::Mat page(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    cv::Mat outlines = strokeOutlines(page);
    cv::morphologyEx(outlines, outlines, cv::MORPH_CLOSE, structure(kLetterGap, 1));
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(outlines, labels, stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    for (int i = 1; i < count; ++i) {
        // The outline reaches a pixel beyond the stroke on each side.
        const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT) - 2;
        if (height >= kLowestLine && stats.at<int>(i, cv::CC_STAT_WIDTH) >= height)
            heights.push_back(height);
    }
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

} // namespace kivano::TextHeight
