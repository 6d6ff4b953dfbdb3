// Opening a large picture in the preview: from present() to the first painted frame, against
// QImageReader::read() of the same file in the same run. The preview decodes only what its window
// can show, so it should cost little more than reading the file.
#include "app/stack/PreviewPanel.h"
#include "app/stack/PreviewViewer.h"
#include "platform/media/InProcessMediaCalls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kivano;

namespace {

// A screenshot-like picture: flat panels, text-like stripes and some noise, so PNG and JPEG
// compress it the way they compress real captures.
QString writePicture(const QTemporaryDir& dir, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        const QRect box(random.bounded(size.width()), random.bounded(size.height()), 40 + random.bounded(600),
                        8 + random.bounded(200));
        painter.fillRect(box, QColor::fromHsv(random.bounded(360), random.bounded(120), 120 + random.bounded(135)));
    }
    for (int y = 0; y < size.height(); y += 24)
        for (int x = 0; x < size.width(); x += 8 + random.bounded(16))
            image.setPixel(x, y + random.bounded(12), qRgb(random.bounded(80), random.bounded(80), random.bounded(80)));
    painter.end();
    const QString path = dir.path() + "/picture." + format;
    QImageWriter writer(path, format);
    writer.setQuality(90);
    writer.write(image);
    return path;
}

class OneFile final : public PreviewDataSource {
public:
    explicit OneFile(QString path) : path_(std::move(path)) {}
    int count() const override { return 1; }
    std::optional<QString> itemAt(int) override { return path_; }
    QRect sourceFrame(const QString&) override { return {}; }
    QImage transitionImage(const QString&) override { return {}; }

private:
    QString path_;
};

const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& picture(int which)
{
    static const QString png = writePicture(folder(), {5120, 2880}, "png");
    static const QString jpeg = writePicture(folder(), {6000, 4000}, "jpg");
    return which == 0 ? png : jpeg;
}

void PreviewOpen(benchmark::State& state)
{
    OneFile source(picture(int(state.range(0))));
    InProcessMediaCalls media;
    PreviewPanel panel(media, {});
    panel.setDataSource(&source);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        panel.present();
        while (!(panel.viewer() && panel.viewer()->hasPainted()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // A file the preview could not read paints at once: that would measure nothing.
        for (const QLabel* label : panel.viewer()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                state.SkipWithError("the picture was not shown");
        }
        panel.close();
        QCoreApplication::processEvents();
    }
}

void ReaderRead(benchmark::State& state)
{
    const QString& path = picture(int(state.range(0)));
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAllocationLimit(1024);
        benchmark::DoNotOptimize(reader.read());
    }
}

// 0: a 5120 by 2880 PNG, 1: a 6000 by 4000 JPEG.
BENCHMARK(PreviewOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ReaderRead)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
