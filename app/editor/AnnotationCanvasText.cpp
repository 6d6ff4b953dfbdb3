/*
 * Runs text entry through one QLineEdit laid over the canvas. beginTextEditing() opens it,
 * commitTextEditing() turns its content into a mark, and Escape drops it. textField_ and
 * textAnchor_ are set and cleared together, while the event filter keeps preedit_ in step with the
 * text being composed.
 */
#include "app/editor/AnnotationCanvas.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

namespace kivano {

void AnnotationCanvas::beginTextEditing(QPointF imagePoint)
{
    commitTextEditing();
    const CanvasGeometry g = geometry();
    const double fontSize = StrokeSizes::fontSize(size_) * imageScale_;
    auto* field = new QLineEdit(this);
    QFont font = field->font();
    font.setBold(true);
    // The field shows the text at its size in the view: 40 image pixels at scale 0.5 give 20. The
    // floor of 1 is there because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(g.scale * fontSize))));
    field->setFont(font);
    field->setFrame(false);
    field->setPlaceholderText(tr("텍스트 입력 후 ↩"));
    const QColor text = QColor::fromRgbF(float(color_.r), float(color_.g), float(color_.b), float(color_.a));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(0,0,0,64); border: none; color: %1; }").arg(text.name(QColor::HexArgb)));
    const QPointF v = g.toView(imagePoint);
    // Reaches the image's right edge but is at least 160 wide: a click at 500 with the edge at 600
    // gets 160, not 100.
    const double width = std::max(g.imageRect.right() - v.x(), 160.0);
    field->setGeometry(QRectF(v.x() - 2, v.y(), width, std::ceil(g.scale * fontSize * 1.35)).toRect());
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, [this] {
        commitTextEditing();
        setFocus(Qt::OtherFocusReason);
    });
    textField_ = field;
    textAnchor_ = imagePoint;
    preedit_.clear();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

QString AnnotationCanvas::fieldText() const
{
    // A syllable still in composition is part of what the user typed.
    QGuiApplication::inputMethod()->commit();
    QString text = textField_->text();
    // Composition text is not part of text(), so what the input method left uncommitted goes in at
    // the cursor.
    if (!preedit_.isEmpty())
        text.insert(textField_->cursorPosition(), preedit_);
    return text.trimmed();
}

void AnnotationCanvas::commitTextEditing()
{
    if (!textField_ || !textAnchor_)
        return;
    const QString text = fieldText();
    const QPointF anchor = *textAnchor_;
    // Clears the field and the anchor, so both were copied out first.
    cancelTextEditing();
    if (text.isEmpty())
        return;
    Annotation mark;
    mark.kind = Annotation::Kind::text;
    mark.start = anchor;
    mark.end = anchor;
    mark.color = color_;
    mark.lineWidth = 0;
    mark.text = text;
    mark.fontSize = StrokeSizes::fontSize(size_) * imageScale_;
    changeMarks([&](QList<Annotation>& marks) { marks.append(mark); });
}

void AnnotationCanvas::cancelTextEditing()
{
    if (textField_) {
        textField_->removeEventFilter(this);
        textField_->hide();
        // Return and Escape arrive here from within the field's own event handling, so it must
        // outlive this call.
        textField_->deleteLater();
    }
    textField_.clear();
    textAnchor_.reset();
    preedit_.clear();
}

bool AnnotationCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != textField_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::InputMethod)
        preedit_ = static_cast<QInputMethodEvent*>(event)->preeditString();
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelTextEditing();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kivano
