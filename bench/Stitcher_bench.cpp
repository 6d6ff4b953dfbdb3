// The scrolling capture's stitcher: the signature of a frame, the offset search at its worst,
// and adding frames of a steady scroll (a frame every 110 ms, so adding must stay far below it).
// Beside it, on the same frames, a plain matcher that hashes rows exactly and takes the offset
// with the longest run of equal rows: its time, and whether each rebuilds the page exactly.
#include "OffscreenMain.h"
#include "core/capture/Stitcher.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using kivano::Stitcher;

namespace {

constexpr int kScroll = 37; // rows per wheel notch

// A long page of anti-aliased text lines with a coloured band now and then, as a browser shows it.
QImage textPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    QRandomGenerator random(3);
    const QString words = QStringLiteral("scroll stitch frame signature offset band header footer page "
                                         "캡처 스크롤 화면 이어 붙이기 높이 ");
    for (int y = 20, line = 0; y < height; y += 23, ++line) {
        if (line % 17 == 16) {
            painter.fillRect(QRect(40, y - 16, width - 80, 60), QColor::fromHsv(int(random.bounded(360)), 60, 235));
            y += 48;
            continue;
        }
        QString text;
        while (text.size() < width / 9)
            text += words.mid(int(random.bounded(words.size() - 12)), 4 + int(random.bounded(8)));
        painter.setPen(QColor(20 + int(random.bounded(60)), 20, 40));
        painter.drawText(QPointF(30 + random.bounded(20), y), text);
    }
    return page;
}

QImage stacked(const QImage& header, const QImage& body, const QImage& footer)
{
    QImage frame(body.width(), header.height() + body.height() + footer.height(), QImage::Format_RGB32);
    int y = 0;
    for (const QImage* part : {&header, &body, &footer})
        for (int r = 0; r < part->height(); ++r)
            std::memcpy(frame.scanLine(y++), part->constScanLine(r), size_t(part->bytesPerLine()));
    return frame;
}

struct Scene {
    QList<QImage> frames;
    QImage expected; // the page the frames were cut from, as far as they reach
};

// A viewport of `size` scrolled by kScroll rows per frame, optionally with a fixed header and
// footer; `redrawn` adds the one-level noise of text drawn again at each frame.
Scene scene(QSize size, int frames, bool sticky, bool redrawn)
{
    const int header = sticky ? 40 : 0;
    const int footer = sticky ? 60 : 0;
    const int body = size.height() - header - footer;
    const QImage page = textPage(size.width(), body + kScroll * frames);
    const QImage top = page.copy(0, 0, size.width(), header).mirrored(true, false);
    const QImage bottom = page.copy(0, 100, size.width(), footer).mirrored(true, false);
    QRandomGenerator noise(9);
    Scene scene;
    for (int i = 0; i < frames; ++i) {
        QImage frame = stacked(top, page.copy(0, i * kScroll, size.width(), body), bottom);
        if (redrawn)
            for (int k = 0; k < size.width() * size.height() / 50; ++k) {
                const int x = int(noise.bounded(size.width()));
                const int y = int(noise.bounded(size.height()));
                const QRgb p = frame.pixel(x, y);
                frame.setPixel(x, y, qRgb(qMax(0, qRed(p) - 1), qMax(0, qGreen(p) - 1), qBlue(p)));
            }
        scene.frames.append(frame);
    }
    scene.expected = stacked(top, page.copy(0, 0, size.width(), body + kScroll * (frames - 1)), bottom);
    return scene;
}

// Exact row hashes; the offset whose longest run of equal rows is longest; the new rows at the
// bottom of the frame appended.
class RowHashMatcher {
public:
    void add(const QImage& frame)
    {
        std::vector<size_t> hashes;
        for (int r = 0; r < frame.height(); ++r)
            hashes.push_back(qHashBits(frame.constScanLine(r), size_t(frame.bytesPerLine())));
        if (rows_.empty()) {
            rows_ = hashes;
            tall_ = {frame};
            previous_ = std::move(hashes);
            return;
        }
        int bestShift = 0;
        int bestRun = 0;
        const int height = int(hashes.size());
        for (int d = 0; d < height; ++d) {
            int run = 0;
            for (int r = 0; r + d < height; ++r) {
                run = hashes[size_t(r)] == previous_[size_t(r + d)] ? run + 1 : 0;
                if (run > bestRun) {
                    bestRun = run;
                    bestShift = d;
                }
            }
        }
        if (bestRun > 0 && bestShift > 0)
            tall_.append(frame.copy(0, height - bestShift, frame.width(), bestShift));
        previous_ = std::move(hashes);
    }

    QImage image() const
    {
        int height = 0;
        for (const QImage& part : tall_)
            height += part.height();
        QImage image(tall_.first().width(), height, QImage::Format_RGB32);
        int y = 0;
        for (const QImage& part : tall_)
            for (int r = 0; r < part.height(); ++r)
                std::memcpy(image.scanLine(y++), part.constScanLine(r), size_t(part.bytesPerLine()));
        return image;
    }

private:
    std::vector<size_t> rows_;
    std::vector<size_t> previous_;
    QList<QImage> tall_;
};

// Greatest difference of one colour channel, when the sizes agree.
int worstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                              std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return worst;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_Signature(benchmark::State& state)
{
    const QImage frame = textPage(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Stitcher::signature(frame));
}
BENCHMARK(BM_Signature)->Args({800, 600})->Args({1600, 1200})->Args({1920, 1080})->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// A textured band of B rows moved by dy; the last argument past the largest shift finds nothing.
void BM_BestOffset(benchmark::State& state)
{
    const int band = int(state.range(0));
    const int dy = int(state.range(1));
    QRandomGenerator random(5);
    Stitcher::Signature previous;
    Stitcher::Signature current;
    for (Stitcher::Signature* s : {&previous, &current}) {
        s->values.resize(size_t(band) * Stitcher::kSignatureColumns);
        s->textured.assign(size_t(band), 1);
        for (quint8& v : s->values)
            v = quint8(random.bounded(256));
    }
    for (int r = 0; r + dy < band; ++r)
        std::memcpy(current.values.data() + size_t(r) * 64, previous.row(r + dy), 64);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stitcher::bestOffset(previous, current, 0, band));
}
// B 1200: largest shift 960; B 3384 (2160 × 1.6 at 4K): 2708.
BENCHMARK(BM_BestOffset)
    ->Args({1200, 0})->Args({1200, 8})->Args({1200, 120})->Args({1200, 600})->Args({1200, 960})->Args({1200, 968})
    ->Args({3384, 0})->Args({3384, 1692})->Args({3384, 2707})->Args({3384, 2715})
    ->Unit(benchmark::kMillisecond);

// Adding every frame of a steady scroll; median and 95th percentile per frame in milliseconds.
void BM_AddSteadyScroll(benchmark::State& state)
{
    const Scene frames = scene(QSize(int(state.range(0)), int(state.range(1))), 40, false, false);
    std::vector<double> times;
    for (auto _ : state) {
        Stitcher stitcher;
        for (const QImage& frame : frames.frames) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(stitcher.add(frame));
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
}
BENCHMARK(BM_AddSteadyScroll)->Args({1600, 1200})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->Iterations(3);

// The same frames through both matchers: time per frame and whether the page comes back exactly
// (worst channel difference 0), or at least within the redraw noise (1).
template <typename Matcher>
void compare(benchmark::State& state, bool sticky, bool redrawn)
{
    const Scene frames = scene(QSize(1600, 1200), 24, sticky, redrawn);
    std::vector<double> times;
    QImage tall;
    for (auto _ : state) {
        Matcher matcher;
        for (const QImage& frame : frames.frames) {
            QElapsedTimer timer;
            timer.start();
            matcher.add(frame);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        if constexpr (std::is_same_v<Matcher, Stitcher>)
            tall = matcher.makeImage();
        else
            tall = matcher.image();
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["height_off"] = double(tall.height() - frames.expected.height());
    state.counters["worst_diff"] = worstDifference(tall, frames.expected);
}

void BM_Compare_Stitcher(benchmark::State& state)
{
    compare<Stitcher>(state, state.range(0) != 0, state.range(1) != 0);
}
void BM_Compare_RowHash(benchmark::State& state)
{
    compare<RowHashMatcher>(state, state.range(0) != 0, state.range(1) != 0);
}
// {sticky header and footer, text redrawn each frame}
BENCHMARK(BM_Compare_Stitcher)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Compare_RowHash)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
