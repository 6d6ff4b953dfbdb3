/*
 * Sorts text lines into reading order and joins their texts. The sort first orders short runs by
 * insertion, then merges neighbouring runs of doubling width through one shared scratch list. Each
 * comparison goes through `before`, and joined keeps the order it is given, so its caller has to
 * sort first.
 */
#include "core/capture/ReadingOrder.h"

#include <algorithm>
#include <cmath>

namespace kivano {

namespace {

constexpr qsizetype kRun = 8;

using Lines = QList<ReadingOrder::Line>;

void insertionSort(Lines& lines, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin + 1; i < end; ++i) {
        ReadingOrder::Line line = std::move(lines[i]);
        qsizetype j = i;
        // Moves past a neighbour only when strictly before it, so equal lines keep their given
        // order.
        while (j > begin && ReadingOrder::before(line.box, lines[j - 1].box)) {
            lines[j] = std::move(lines[j - 1]);
            --j;
        }
        lines[j] = std::move(line);
    }
}

// Merges the sorted runs [begin, middle) and [middle, end); ties keep the left run first.
void merge(Lines& lines, Lines& scratch, qsizetype begin, qsizetype middle, qsizetype end)
{
    scratch.clear();
    qsizetype left = begin;
    qsizetype right = middle;
    while (left < middle && right < end) {
        if (ReadingOrder::before(lines[right].box, lines[left].box))
            scratch.append(std::move(lines[right++]));
        else
            scratch.append(std::move(lines[left++]));
    }
    while (left < middle)
        scratch.append(std::move(lines[left++]));
    while (right < end)
        scratch.append(std::move(lines[right++]));
    std::move(scratch.begin(), scratch.end(), lines.begin() + begin);
}

} // namespace

bool ReadingOrder::before(const QRectF& a, const QRectF& b)
{
    // With heights 20 and 30 the limit is 10: centres 8 apart share a line and the left edge
    // decides, centres 12 apart are ordered by height on the page.
    const double distance = std::abs(a.center().y() - b.center().y());
    if (distance > std::min(a.height(), b.height()) / 2)
        return a.center().y() < b.center().y();
    return a.left() < b.left();
}

QList<ReadingOrder::Line> ReadingOrder::sorted(QList<Line> lines)
{
    const qsizetype count = lines.size();
    for (qsizetype begin = 0; begin < count; begin += kRun)
        insertionSort(lines, begin, std::min(begin + kRun, count));
    Lines scratch;
    // With 20 lines the runs are 8, 8 and 4: width 8 merges the first two and leaves the third
    // alone, width 16 merges the 16 with the 4.
    for (qsizetype width = kRun; width < count; width *= 2) {
        for (qsizetype begin = 0; begin + width < count; begin += 2 * width)
            merge(lines, scratch, begin, begin + width, std::min(begin + 2 * width, count));
    }
    return lines;
}

QString ReadingOrder::joined(const QList<Line>& lines)
{
    QStringList texts;
    for (const Line& line : lines)
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

} // namespace kivano
