/*
 * Lays the text out in a QTextDocument both to measure and to draw, so the height it asks for
 * matches what it paints. The document is built anew on each call from the current text, font and
 * margins, so there is no stored layout to refresh.
 */
#include "app/widgets/PromptLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace kivano {

PromptLabel::PromptLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

std::unique_ptr<QTextDocument> PromptLabel::document(int width) const
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    document->setPlainText(text());
    QTextOption option = document->defaultTextOption();
    // Breaks inside a word only where the word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spacing);
    // The clamp matters when the margins exceed the width: QTextDocument reads a text width of -1
    // as no limit and would stop wrapping.
    document->setTextWidth(std::max(0, width - contentsMargins().left() - contentsMargins().right()));
    return document;
}

int PromptLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return int(std::ceil(document(width)->size().height())) + margins.top() + margins.bottom();
}

QSize PromptLabel::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

QSize PromptLabel::minimumSizeHint() const
{
    return sizeHint();
}

void PromptLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(contentsRect().topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // The document draws in the Text role, so the label's WindowText colour, which
    // LoginItemPanel::label sets, is carried over.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    document(width())->documentLayout()->draw(&painter, context);
}

} // namespace kivano
