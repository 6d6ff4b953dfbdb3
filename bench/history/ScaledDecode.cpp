// The peer of the history comparison: the least a Qt program does to show pictures small, each
// file read at a reduced size by QImageReader, one after the other.
//   history_scaled_decode LIST    LIST: lines "LONGEST_SIDE<tab>FILE"
// Prints "decoded N" (the pictures read) and "pictures MS" (from the first open to the last read).

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QFile list(argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: history_scaled_decode LIST\n");
        return 2;
    }
    std::vector<std::pair<int, QString>> files;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            files.emplace_back(line.left(tab).toInt(), QString::fromUtf8(line.mid(tab + 1)));
    }
    QElapsedTimer clock;
    clock.start();
    int decoded = 0;
    for (const auto& [side, path] : files) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.width() > side || size.height() > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
        decoded += reader.read().isNull() ? 0 : 1;
    }
    std::printf("decoded %d\npictures %.1f\n", decoded, clock.nsecsElapsed() / 1e6);
    return 0;
}
