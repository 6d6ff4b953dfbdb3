/*
 * Chooses a widget for a file from the kind its name implies, and paints it. make() hands stills,
 * GIFs and videos to their own viewers, and reads everything else as text; an image or text that
 * cannot be read becomes a centred message instead. Each viewer defined here calls notePainted()
 * from its paintEvent(), which turns the first paint into a single painted() signal. Only the
 * still image viewer decodes again later, when its view needs more pixels than it was given.
 */
#include "app/stack/PreviewViewer.h"

#include "app/stack/VideoViewer.h"
#include "core/store/CaptureItem.h"
#include "core/store/ClipboardContent.h"
#include "platform/imageio/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kivano {

namespace {

// A still image fitted into the view, never enlarged beyond its own size. It is decoded at the
// size the view needs; when the view outgrows that (full screen), it is decoded again, larger,
// once the size has settled.
class ImageViewer : public PreviewViewer {
public:
    // `image` must be what `source` gave for `budget`: resizeEvent() compares the two to tell
    // whether detail was left out.
    ImageViewer(ImageSource source, int budget, const QImage& image, QWidget* parent)
        : PreviewViewer(parent), source_(std::move(source)), budget_(budget), image_(image)
    {
        // Starting a running timer restarts it, so a burst of resizes ends in one decode, 150 ms
        // after the last.
        redecode_.setSingleShot(true);
        redecode_.setInterval(kRedecodeDelayMs);
        connect(&redecode_, &QTimer::timeout, this, [this] {
            const int needed = neededPixels();
            const QImage larger = source_.thumbnail(needed);
            // On failure the old image and budget both stay, so a later resize can try again.
            if (larger.isNull())
                return;
            budget_ = needed;
            image_ = larger;
            update();
        });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        PreviewViewer::resizeEvent(event);
        // An image smaller than its budget is whole already.
        const bool cut = std::max(image_.width(), image_.height()) >= budget_;
        // With a budget of 2000, a 2000x1200 image in a view needing 2560 is decoded again; an
        // 800x600 one never is, as it came out below its budget.
        if (cut && neededPixels() > budget_)
            redecode_.start();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 30, 30));
        const qreal ratio = devicePixelRatioF();
        // Image pixels become logical units, so at ratio 2 an image 2000 pixels wide takes 1000
        // units and stays sharp.
        QSizeF size = QSizeF(image_.size()) / ratio;
        // Only shrinks: 1000x600 in a 500x500 view becomes 500x300, while a smaller image keeps
        // its size and is centred.
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(QRectF(rect()).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        notePainted();
    }

private:
    static constexpr int kRedecodeDelayMs = 150;

    // The view's longer side in device pixels, rounded up: 1280x800 at ratio 1.5 needs 1920.
    int neededPixels() const { return int(std::ceil(std::max(width(), height()) * devicePixelRatioF())); }

    ImageSource source_;
    // The side, in device pixels, that image_ was last decoded for; the two change together.
    int budget_;
    QImage image_;
    QTimer redecode_;
};

// A GIF, playing in a loop.
class GifViewer : public PreviewViewer {
public:
    GifViewer(const QString& path, QWidget* parent) : PreviewViewer(parent), movie_(path, {}, this)
    {
        // QWidget::update() is overloaded; the empty qOverload picks the one without arguments and
        // the frame number is dropped.
        connect(&movie_, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        movie_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 30, 30));
        // Before a frame is decoded this is a null image of size 0x0: just the background shows,
        // and the paint still counts as the first.
        const QImage frame = movie_.currentImage();
        QSizeF size = frame.size();
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(QRectF(rect()).center());
        painter.drawImage(target, frame);
        notePainted();
    }

private:
    QMovie movie_;
};

// Text and links, read-only.
class TextViewer : public PreviewViewer {
public:
    TextViewer(const QString& text, QWidget* parent) : PreviewViewer(parent)
    {
        auto* edit = new QPlainTextEdit(this);
        edit->setObjectName("previewText");
        edit->setReadOnly(true);
        // The arrows browse and Space closes: the panel takes the keys, the mouse still selects.
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setPlainText(text);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(edit);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        PreviewViewer::paintEvent(event);
        notePainted();
    }
};

// Said in place of a file that cannot be shown.
class MessageViewer : public PreviewViewer {
public:
    MessageViewer(const QString& text, QWidget* parent) : PreviewViewer(parent)
    {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        PreviewViewer::paintEvent(event);
        notePainted();
    }
};

std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded. An empty file is
    // not a failure: it gives an empty string, not nullopt.
    if (!file.open(QIODevice::ReadOnly) || file.size() > ClipboardContent::maximumBytes)
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace

void PreviewViewer::notePainted()
{
    if (hasPainted_)
        return;
    // Set before the signal, so a slot that asks hasPainted() gets true and a nested call cannot
    // emit twice.
    hasPainted_ = true;
    emit painted();
}

PreviewViewer* PreviewViewer::make(const QString& path, int pixelBudget, MediaCalls& media, QWidget* parent)
{
    const QString cannotRead = tr("내용을 읽지 못했습니다");
    switch (CaptureItem::kindOf(QFileInfo(path).fileName())) {
    case CaptureItem::Kind::image: {
        auto source = ImageSource::open(path);
        const QImage image = source ? source->thumbnail(pixelBudget) : QImage();
        // A source that did not open also gives a null image, so past this point `source` holds a
        // value and can be moved from.
        if (image.isNull())
            return new MessageViewer(cannotRead, parent);
        return new ImageViewer(std::move(*source), pixelBudget, image, parent);
    }
    case CaptureItem::Kind::gif:
        return new GifViewer(path, parent);
    case CaptureItem::Kind::video:
        return new VideoViewer(path, media, parent);
    case CaptureItem::Kind::text:
    case CaptureItem::Kind::link:
        break;
    }
    const auto text = readText(path);
    // The cast gives both branches of the conditional one common type.
    return text ? static_cast<PreviewViewer*>(new TextViewer(*text, parent)) : new MessageViewer(cannotRead, parent);
}

} // namespace kivano
