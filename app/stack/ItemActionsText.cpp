/*
 * Turns an image capture into text on the clipboard. The recogniser's completion first rules out
 * an unusable engine, then passes the text on to be trimmed, copied and counted in a toast.
 */
#include "app/stack/ItemActions.h"

#include "app/store/CaptureStore.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QRegularExpression>

namespace kivano {

namespace {

const QString kTextSymbol = QStringLiteral("text.viewfinder");

// Pieces between line breaks that hold anything, blanks included.
qsizetype lineCount(const QString& text)
{
    // A CR LF pair splits twice, but the empty piece between is skipped: "a\r\n\r\nb" counts 2
    // lines.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(lineBreak, Qt::SkipEmptyParts).size();
}

} // namespace

void ItemActions::recognizeText(const QUuid& id)
{
    if (!requireImage(id, QCoreApplication::translate("ItemActions", "동영상·GIF에서는 텍스트를 추출할 수 없습니다")))
        return;
    const auto item = env_.store->item(id);
    if (!item)
        return;
    env_.recognizeText(filePath(*item), [self = QPointer(this)](const TextRecognizer::Result& result) {
        if (!self)
            return;
        // Checked before the text, since an engine that could not run would otherwise be reported
        // as an image without text.
        if (const std::optional<QString> failure = recognitionFailure(result.engine))
            return self->env_.toast(*failure, QStringLiteral("exclamationmark.triangle.fill"), 3);
        self->showRecognized(result.text);
    });
}

std::optional<QString> ItemActions::recognitionFailure(TextRecognizer::Engine engine)
{
    switch (engine) {
    case TextRecognizer::Engine::noLanguageData:
        return QCoreApplication::translate("ItemActions", "텍스트 인식 데이터(tesseract-ocr-kor, tesseract-ocr-eng)가 없습니다");
    case TextRecognizer::Engine::unavailable:
        return QCoreApplication::translate("ItemActions", "텍스트 인식을 쓸 수 없습니다");
    case TextRecognizer::Engine::ready:
        break;
    }
    return std::nullopt;
}

void ItemActions::showRecognized(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Returns before the clipboard is cleared, so a result without text leaves the user's earlier
    // copy in place.
    if (trimmed.isEmpty()) {
        env_.toast(QCoreApplication::translate("ItemActions", "인식된 텍스트가 없습니다"), kTextSymbol, 1.6);
        return;
    }
    env_.clipboard->clear();
    env_.clipboard->setText(trimmed);
    env_.toast(QCoreApplication::translate("ItemActions", "텍스트 %1줄을 복사했습니다").arg(lineCount(trimmed)), kTextSymbol,
               1.6);
}

} // namespace kivano
