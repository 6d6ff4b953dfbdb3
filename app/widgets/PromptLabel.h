#pragma once

#include <QLabel>
#include <memory>

class QTextDocument;

namespace kivano {

// The wrapping label of a prompt panel: plain text with 2 points between its lines, which a
// plain QLabel cannot set. It sizes itself by its width like any word-wrapping label.
class PromptLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal kLineSpacing = 2;

    explicit PromptLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out at `width`.
    std::unique_ptr<QTextDocument> document(int width) const;
};

} // namespace kivano
