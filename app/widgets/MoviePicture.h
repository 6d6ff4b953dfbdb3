#pragma once

#include <QWidget>
#include <functional>

namespace kivano {

class MoviePlayer;

// The frame a movie player shows now, fitted into the view on black.
class MoviePicture : public QWidget {
    Q_OBJECT
public:
    MoviePicture(MoviePlayer* player, QWidget* parent);

    // Runs after a frame was painted.
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MoviePlayer* player_;
};

} // namespace kivano
