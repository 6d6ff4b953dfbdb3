#include "platform/vision/TesseractEngine.h"

#include "platform/log/Log.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace kivano::TesseractEngine {

namespace {

// One uniform block reads Korean lines whole, where automatic or sparse segmentation splits
// them into fragments; columns side by side are cut apart afterwards by their gaps.
constexpr tesseract::PageSegMode kSegmentation = tesseract::PSM_SINGLE_BLOCK;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const
    {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

tesseract::TessBaseAPI* threadEngine()
{
    thread_local Engine engine;
    if (!engine) {
        Engine made(new tesseract::TessBaseAPI);
        // The LSTM models with their dictionaries; the packaged data carry no legacy models.
        if (made->Init(nullptr, "kor+eng", tesseract::OEM_LSTM_ONLY) != 0) {
            qCWarning(Log::capture()) << "text recognition data could not be loaded";
            return nullptr;
        }
        engine = std::move(made);
    }
    return engine.get();
}

// 8-bit grey over white; small text (below two pixels per point) doubled for the models.
QImage prepared(const QImage& image, double scale, int& upscale)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        QImage source = image;
        source.setDevicePixelRatio(1);
        painter.drawImage(0, 0, source);
    }
    upscale = scale < 2 ? 2 : 1;
    QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    if (upscale > 1)
        grey = grey.scaled(grey.size() * upscale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return grey;
}

struct Word {
    QRect box;
    QString text;
    float confidence = 0;
    bool startsLine = false;
};

QList<Word> wordsOf(tesseract::ResultIterator& it)
{
    QList<Word> words;
    do {
        const std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_WORD));
        const QString text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
        if (text.isEmpty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        words.append({QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), text, it.Confidence(tesseract::RIL_WORD),
                      it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)});
    } while (it.Next(tesseract::RIL_WORD));
    return words;
}

// Lines of the engine, cut where words stand further apart than twice their height: the
// columns of a window are separate lines, as they are to a reader. The engine splits Korean
// words into syllables; words closer than a fifth of their height are joined without a blank.
QList<ReadingOrder::Line> linesOf(const QList<Word>& words, int upscale)
{
    QList<ReadingOrder::Line> lines;
    QRect box;
    QString text;
    float confidence = 0;
    int count = 0;
    const auto finish = [&] {
        if (count > 0 && confidence / float(count) >= kMinimumConfidence)
            lines.append({QRectF(box.topLeft() / double(upscale), QSizeF(box.size()) / upscale), text});
        text.clear();
        confidence = 0;
        count = 0;
    };
    for (const Word& word : words) {
        const int height = std::max(word.box.height(), box.height());
        const int gap = word.box.left() - box.right();
        if (word.startsLine || gap > 2 * height)
            finish();
        if (count > 0 && gap * 5 > height)
            text.append(QLatin1Char(' '));
        box = count == 0 ? word.box : box.united(word.box);
        text.append(word.text);
        confidence += word.confidence;
        ++count;
    }
    finish();
    return lines;
}

} // namespace

std::optional<QList<ReadingOrder::Line>> readLines(const QImage& image, double scale)
{
    tesseract::TessBaseAPI* api = threadEngine();
    if (!api)
        return std::nullopt;
    QList<ReadingOrder::Line> lines;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return lines;
    int upscale = 1;
    const QImage grey = prepared(image, scale, upscale);
    api->SetPageSegMode(kSegmentation);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(int(std::lround(72 * std::max(scale, 1.0) * upscale)));
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return lines;
    }
    const std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it)
        lines = linesOf(wordsOf(*it), upscale);
    api->Clear();
    return lines;
}

} // namespace kivano::TesseractEngine
