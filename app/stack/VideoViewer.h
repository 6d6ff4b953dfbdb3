#pragma once

#include "app/stack/PreviewViewer.h"

class QSlider;
class QToolButton;

namespace kivano {

class MediaCalls;
class MoviePlayer;

// A video in the preview: the picture, a play and pause button and a position slider. It starts
// playing as soon as it is shown.
class VideoViewer : public PreviewViewer {
    Q_OBJECT
public:
    VideoViewer(const QString& path, MediaCalls& media, QWidget* parent);

    MoviePlayer* player() const { return player_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateControls();

    MoviePlayer* player_;
    QWidget* picture_;
    QToolButton* playButton_;
    QSlider* slider_;
    bool opened_ = false;
};

} // namespace kivano
