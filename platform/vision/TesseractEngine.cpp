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
// own size the engine runs the syllables of Korean words apart. Larger text is read first as it
// is, where enlarging it turns strokes into other letters as often as it mends them.
constexpr double kReadingHeight = 20;
constexpr double kMostEnlargement = 2;
// At some sizes the models misread a line outright: an English word among Korean ones comes out
// as digits ("08115"), Korean words as symbols ("St=t0] 9}"). The same line half as large again
// reads right, and with a clearly higher mean confidence, though other lines read worse there: a
// page is read at both sizes and each line kept as the first reading has it unless the second is
// at least `kClearlyMoreConfident` points surer of it, or reads the same letters with a blank more. Two readings are of one line when their
// boxes overlap by at least `kSameLine`. Small text already enlarged reads worse enlarged beyond
// `kMostEnlargement`: such a page is read once.
constexpr double kSecondLook = 1.5;
constexpr float kClearlyMoreConfident = 1;
constexpr double kSameLine = 0.5;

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

// A line as the engine read it, with the mean confidence of its words.
struct ReadLine {
    ReadingOrder::Line line;
    float confidence = 0;
};

// Lines of the engine, cut where words stand further apart than twice their height: the
// columns of a window are separate lines, as they are to a reader. Within a line, words are
// separated where the engine saw a blank, and only there.
QList<ReadLine> linesOf(const QList<Word>& words, double upscale)
{
    QList<ReadLine> lines;
    QRect box;
    QString text;
    float confidence = 0;
    int count = 0;
    const auto finish = [&] {
        const float mean = count > 0 ? confidence / float(count) : 0;
        if (count > 0 && mean >= kMinimumConfidence)
            lines.append({{QRectF(QPointF(box.topLeft()) / upscale, QSizeF(box.size()) / upscale), text}, mean});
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

// The lines the engine reads on the page enlarged by `upscale`, boxes in the page's pixels.
QList<ReadLine> read(tesseract::TessBaseAPI& api, const QImage& page, double upscale)
{
    const QImage enlarged = upscale > 1 ? GreyPage::enlarged(page, upscale) : page;
    setImage(api, enlarged);
    QList<ReadLine> lines;
    if (api.Recognize(nullptr) == 0) {
        const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it)
            lines = linesOf(wordsOf(*it), upscale);
    }
    api.Clear();
    return lines;
}

// The area two boxes share over the area they cover together.
double overlap(const QRectF& a, const QRectF& b)
{
    const QRectF shared = a.intersected(b);
    const double common = shared.width() * shared.height();
    return common / (a.width() * a.height() + b.width() * b.height() - common);
}

QString withoutBlanks(const QString& text)
{
    return QString(text).remove(QLatin1Char(' '));
}

// Whether `candidate` reads a line better than `held`. Of two readings with the same letters the
// one with more blanks is right: the engine reads Korean one syllable to a word and at some sizes
// drops the blank between two words, at either size and with either confidence, but it does not
// split a word. Other readings are compared by their confidence.
bool readsBetter(const ReadLine& candidate, const ReadLine& held)
{
    const QString& text = candidate.line.text;
    const QString& heldText = held.line.text;
    if (withoutBlanks(text) == withoutBlanks(heldText))
        return text.count(QLatin1Char(' ')) > heldText.count(QLatin1Char(' '));
    return candidate.confidence >= held.confidence + kClearlyMoreConfident;
}

// Each line of the first reading, or the line the second found in its place when the second
// reads it better.
QList<ReadingOrder::Line> better(const QList<ReadLine>& first, const QList<ReadLine>& second)
{
    QList<ReadingOrder::Line> lines;
    for (const ReadLine& line : first) {
        const ReadLine* chosen = &line;
        for (const ReadLine& other : second) {
            if (overlap(line.line.box, other.line.box) >= kSameLine && readsBetter(other, *chosen))
                chosen = &other;
        }
        lines.append(chosen->line);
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
    const QImage page = GreyPage::darkOnLight(GreyPage::of(image));
    // With the default first guess of a line's size (1.25 blob heights) the separate jamo of a
    // short Korean line pass for lines of their own, and the line is read as a column of
    // fragments. The setting is shared by every engine in the process: it is made each time.
    api.SetVariable("textord_min_linesize", "1.5");
    api.SetPageSegMode(kSegmentation);
    const int height = TextHeight::medianLineHeight(page);
    const double upscale =
        height > 0 && height < kReadingHeight ? std::min(kMostEnlargement, kReadingHeight / height) : 1;
    const QList<ReadLine> first = read(api, page, upscale);
    const bool secondLook = upscale * kSecondLook <= kMostEnlargement;
    return better(first, secondLook ? read(api, page, upscale * kSecondLook) : QList<ReadLine>());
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
