#pragma once

#include <QLabel>

namespace kivano {

// A one-line label that takes what room its row leaves it and cuts its text at the end with an
// ellipsis when that is too narrow, instead of pushing or overlapping its neighbours.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text; text() is what shows.
    QString fullText() const { return fullText_; }
    void setFullText(const QString& text);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace kivano
