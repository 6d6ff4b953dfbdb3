#pragma once

#include <QImage>
#include <QWidget>

namespace kivano {

class MediaCalls;

// The preview's view of one file. Each kind of file has its own; every one says when it has
// painted its first frame.
class PreviewViewer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The viewer for the file, judged by its name: images upright, GIFs animated, videos played,
    // text read-only. `pixelBudget` is the largest side worth decoding for the screen; videos play
    // through `media`.
    static PreviewViewer* make(const QString& path, int pixelBudget, MediaCalls& media, QWidget* parent);

    bool hasPainted() const { return hasPainted_; }

signals:
    void painted();

protected:
    // Called by each viewer at the end of its first paint.
    void notePainted();

private:
    bool hasPainted_ = false;
};

} // namespace kivano
