#include "app/stack/ItemActions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QRegularExpression>

namespace kivano {

namespace {

const QString kTextSymbol = QStringLiteral("text.viewfinder");

// Pieces between line breaks that hold anything, blanks included.
qsizetype lineCount(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(lineBreak, Qt::SkipEmptyParts).size();
}

} // namespace

void ItemActions::showRecognized(const QString& text)
{
    const QString trimmed = text.trimmed();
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
