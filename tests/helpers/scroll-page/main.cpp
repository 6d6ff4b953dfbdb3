// kivano-scroll-page REPORT FOLDER [--sticky]: a window of another client showing a long page of
// anti-aliased text in a 800 x 500 viewport, scrolled 37 pixels per wheel notch. With --sticky a
// fixed 40-row header and 60-row footer frame 400 rows of the page. The page (body.png) and the
// header and footer (header.png, footer.png) are written to FOLDER; REPORT holds one line
// "x y width height offset": the viewport in root pixels and how far the page is scrolled,
// rewritten whenever either changes.
#include <QApplication>
#include <algorithm>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 500;
constexpr int kPageHeight = 3000;
constexpr int kNotch = 37;

QImage textPage(int height, quint32 seed, QColor background)
{
    QImage page(kWidth, height, QImage::Format_RGB32);
    page.fill(background);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    QRandomGenerator random(seed);
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog 스크롤 캡처 이어 붙이기 ");
    for (int y = 16; y < height + 16; y += 21) {
        QString line;
        while (line.size() < 80)
            line += words.mid(int(random.bounded(words.size() - 10)), 3 + int(random.bounded(7)));
        painter.setPen(QColor(int(random.bounded(80)), int(random.bounded(80)), 60));
        painter.drawText(QPointF(12 + random.bounded(30), y), line);
    }
    return page;
}

class ScrollPage : public QWidget {
public:
    ScrollPage(const QString& report, const QString& folder, bool sticky)
        : report_(report), body_(textPage(kPageHeight, 1, Qt::white))
    {
        if (sticky) {
            header_ = textPage(40, 2, QColor(220, 230, 250));
            footer_ = textPage(60, 3, QColor(250, 235, 215));
            header_.save(folder + QStringLiteral("/header.png"));
            footer_.save(folder + QStringLiteral("/footer.png"));
        }
        body_.save(folder + QStringLiteral("/body.png"));
        setFixedSize(kWidth, kHeight);
        setWindowTitle(QStringLiteral("scroll-page"));
        // No title bar: the window manager leaves the viewport where it was asked to be.
        setWindowFlag(Qt::FramelessWindowHint);
    }

    void report()
    {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        QSaveFile file(report_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(origin.x())
                       .arg(origin.y())
                       .arg(width())
                       .arg(height())
                       .arg(offset_)
                       .toUtf8());
        file.commit();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int bodyRows = kHeight - header_.height() - footer_.height();
        painter.drawImage(0, 0, header_);
        painter.drawImage(QPoint(0, header_.height()), body_, QRect(0, offset_, kWidth, bodyRows));
        painter.drawImage(0, header_.height() + bodyRows, footer_);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        notchAngle_ += event->angleDelta().y();
        const int notches = notchAngle_ / 120;
        notchAngle_ -= notches * 120;
        const int bodyRows = kHeight - header_.height() - footer_.height();
        offset_ = std::clamp(offset_ - notches * kNotch, 0, kPageHeight - bodyRows);
        repaint();
        report();
    }

    void moveEvent(QMoveEvent*) override { report(); }

private:
    QString report_;
    QImage body_;
    QImage header_;
    QImage footer_;
    int offset_ = 0;
    int notchAngle_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 64;
    ScrollPage page(arguments.at(1), arguments.at(2), arguments.contains(QStringLiteral("--sticky")));
    page.move(300, 150);
    page.show();
    // Once the window manager has placed the window.
    QTimer::singleShot(500, &page, &ScrollPage::report);
    return app.exec();
}
