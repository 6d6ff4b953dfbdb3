#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <optional>

class QPushButton;

namespace kivano {

class TrimStrip;

// The trim window's range picker: a filmstrip of the movie with a handle at each end of the
// kept range and the playhead, then Cancel and OK. The handles move only while trimming is on;
// the playhead can always be moved.
class TrimBar : public QWidget {
    Q_OBJECT
public:
    enum class Handle { start, end };

    explicit TrimBar(QWidget* parent);

    void setDuration(double seconds);
    void setFilmstrip(const QList<QImage>& frames);
    // `end` none: the range runs to the end of the movie.
    void setRange(double start, std::optional<double> end);
    void setPlayhead(double seconds);
    void setTrimming(bool on);
    bool isTrimming() const;

    double start() const;
    std::optional<double> end() const;
    // Where a handle sits, in the bar's own coordinates; for pointing at it.
    QRect handleRect(Handle handle) const;
    // The point of the strip that stands for a time.
    QPoint pointAt(double seconds) const;
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

signals:
    // The user moved a handle; the range is already shown.
    void rangeMoved(Handle handle);
    // The user put the playhead at a time.
    void scrubbed(double seconds);
    void finished(bool ok);

private:
    TrimStrip* strip_;
    QPushButton* cancelButton_;
    QPushButton* okButton_;
};

} // namespace kivano
