#include "platform/vision/TesseractEngine.h"

#include "platform/log/Log.h"
#include "platform/vision/GreyPage.h"
#include "platform/vision/TextHeight.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace kivano::TesseractEngine {

namespace {

// One uniform block reads Korean lines whole, where automatic or sparse segmentation splits
// them into fragments; columns side by side are cut apart afterwards by their gaps.
constexpr tesseract::PageSegMode kSegmentation = tesseract::PSM_SINGLE_BLOCK;

// Lines lower than this (in pixels) are enlarged to about this height, at most doubled: at their
// own size the engine runs the syllables of Korean words apart. Larger text is read as it is,
// where enlarging it costs time and turns strokes into other letters.
constexpr double kReadingHeight = 20;
constexpr double kMostEnlargement = 2;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const
    {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// A thread's engine. The thread uses it under `busy`; `endAll` ends it under the same lock.
struct Slot {
    std::mutex busy;
    Engine engine;
};

// Set once the engines have been ended for good: no reading starts a new one after that.
std::atomic<bool> ended = false;

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::weak_ptr<Slot>>& registry()
{
    static std::vector<std::weak_ptr<Slot>> all;
    return all;
}

Slot& threadSlot()
{
    thread_local const std::shared_ptr<Slot> slot = [] {
        auto made = std::make_shared<Slot>();
        const std::lock_guard lock(registryLock());
        std::erase_if(registry(), [](const std::weak_ptr<Slot>& s) { return s.expired(); });
        registry().push_back(made);
        return made;
    }();
    return *slot;
}

Engine started()
{
    Engine made(new tesseract::TessBaseAPI);
    // The LSTM models with their dictionaries; the packaged data carry no legacy models.
    if (made->Init(nullptr, "kor+eng", tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(Log::capture()) << "text recognition data could not be loaded";
        return nullptr;
    }
    // Pages are handed over dark on light: reading each doubtful line again inverted, as the
    // engine does by default, would only cost time.
    made->SetVariable("tessedit_do_invert", "0");
    return made;
}

void setImage(tesseract::TessBaseAPI& api, const QImage& grey)
{
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
}

struct Word {
    QRect box;
    QString text;
    float confidence = 0;
    bool startsLine = false;
    bool spaced = false;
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
                      it.IsAtBeginningOf(tesseract::RIL_TEXTLINE), it.BlanksBeforeWord() > 0});
    } while (it.Next(tesseract::RIL_WORD));
    return words;
}

// Lines of the engine, cut where words stand further apart than twice their height: the
// columns of a window are separate lines, as they are to a reader. Within a line, words are
// separated where the engine saw a blank, and only there.
QList<ReadingOrder::Line> linesOf(const QList<Word>& words, double upscale)
{
    QList<ReadingOrder::Line> lines;
    QRect box;
    QString text;
    float confidence = 0;
    int count = 0;
    const auto finish = [&] {
        if (count > 0 && confidence / float(count) >= kMinimumConfidence)
            lines.append({QRectF(QPointF(box.topLeft()) / upscale, QSizeF(box.size()) / upscale), text});
        text.clear();
        confidence = 0;
        count = 0;
    };
    for (const Word& word : words) {
        const int height = std::max(word.box.height(), box.height());
        if (word.startsLine || word.box.left() - box.right() > 2 * height)
            finish();
        if (count > 0 && word.spaced)
            text.append(QLatin1Char(' '));
        box = count == 0 ? word.box : box.united(word.box);
        text.append(word.text);
        confidence += word.confidence;
        ++count;
    }
    finish();
    return lines;
}

QList<ReadingOrder::Line> recognized(tesseract::TessBaseAPI& api, double upscale)
{
    QList<ReadingOrder::Line> lines;
    if (api.Recognize(nullptr) == 0) {
        const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it)
            lines = linesOf(wordsOf(*it), upscale);
    }
    return lines;
}

} // namespace

std::optional<QList<ReadingOrder::Line>> readLines(const QImage& image)
{
    Slot& slot = threadSlot();
    const std::lock_guard lock(slot.busy);
    if (!slot.engine && !ended)
        slot.engine = started();
    if (!slot.engine)
        return std::nullopt;
    tesseract::TessBaseAPI& api = *slot.engine;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return QList<ReadingOrder::Line>();
    QImage page = GreyPage::darkOnLight(GreyPage::of(image));
    // With the default first guess of a line's size (1.25 blob heights) the separate jamo of a
    // short Korean line pass for lines of their own, and the line is read as a column of
    // fragments. The setting is shared by every engine in the process: it is made each time.
    api.SetVariable("textord_min_linesize", "1.5");
    api.SetPageSegMode(kSegmentation);
    const int height = TextHeight::medianLineHeight(page);
    const double upscale =
        height > 0 && height < kReadingHeight ? std::min(kMostEnlargement, kReadingHeight / height) : 1;
    if (upscale > 1)
        page = GreyPage::enlarged(page, upscale);
    setImage(api, page);
    const QList<ReadingOrder::Line> lines = recognized(api, upscale);
    api.Clear();
    return lines;
}

void endAll()
{
    ended = true;
    const std::lock_guard lock(registryLock());
    for (const std::weak_ptr<Slot>& held : registry()) {
        if (const std::shared_ptr<Slot> slot = held.lock()) {
            const std::lock_guard busy(slot->busy);
            slot->engine.reset();
        }
    }
}

} // namespace kivano::TesseractEngine
