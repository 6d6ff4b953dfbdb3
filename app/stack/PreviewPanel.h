#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kivano {

class MediaCalls;
class PreviewViewer;

// What the preview shows: a list of files, where each one sits on the screen for the zoom, and
// the small picture the zoom flies.
class PreviewDataSource {
public:
    virtual ~PreviewDataSource() = default;
    virtual int count() const = 0;
    // The file at the index; none when it cannot be shown.
    virtual std::optional<QString> itemAt(int index) = 0;
    // Where the file's capture is on the screen (Qt coordinates); empty when nowhere.
    virtual QRect sourceFrame(const QString& path) = 0;
    virtual QImage transitionImage(const QString& path) = 0;
};

// The preview window: one file at a time, shown upright (images), animated (GIFs), played
// (videos) or as read-only text. Left and Right browse; Space and Esc close; a button turns full
// screen on and off. Its controller takes control each time it is presented and gives it up
// exactly once when the window goes, whichever way it goes. Videos play through `media`.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    struct Control {
        std::function<void(PreviewPanel*)> attach;
        std::function<void(PreviewPanel*)> detach;
    };

    static constexpr int zoomMs = 250;

    PreviewPanel(MediaCalls& media, Control control, QWidget* parent = nullptr);
    ~PreviewPanel() override;

    void setDataSource(PreviewDataSource* source) { source_ = source; }
    PreviewDataSource* dataSource() const { return source_; }

    // Takes control (again, when showing: only attach runs), reloads and shows the window in
    // front, zooming out of the capture's place on the screen the first time.
    void present();
    void reloadData();
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index);

    bool isVisibleOrFullScreen() const { return isVisible() || isFullScreen(); }
    void toggleFullScreen();
    void leaveFullScreen();
    bool isKey() const { return isActiveWindow(); }
    void bringToFront();
    bool isControlled() const { return controlled_; }
    // The viewer of the current file, for tests and the benchmark.
    PreviewViewer* viewer() const;

signals:
    void currentIndexChanged(int index);
    // The current file has been painted once.
    void framePainted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleKey(int key);
    void showCurrent();
    // Whether the file at the current index is the one shown.
    bool showsCurrentFile() const;
    void endControl();
    void zoomFrom(const QRect& source, const QImage& image);

    MediaCalls& media_;
    Control control_;
    PreviewDataSource* source_ = nullptr;
    int currentIndex_ = 0;
    bool controlled_ = false;
    QLabel* titleLabel_;
    QToolButton* fullScreenButton_;
    QToolButton* closeButton_;
    QStackedWidget* content_;
    QPointer<PreviewViewer> viewer_;
    std::optional<QString> currentPath_;
    std::optional<int> shownIndex_;
};

} // namespace kivano
