/*
 * Shows one file of a data source at a time in a window that is hidden on close and can be
 * presented again. present attaches the controller, loads the file and shows the window;
 * endControl undoes this on close or destruction. currentIndex_ is the file asked for, while
 * shownIndex_ and currentPath_ tell what was last loaded, and comparing them avoids loading a file
 * twice. Browsing by key goes through setCurrentIndex and showCurrent, which replaces the viewer.
 */
#include "app/stack/PreviewPanel.h"

#include "app/stack/PreviewViewer.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivano {

namespace {

constexpr QSize kDefaultSize(960, 640);

// The picture that flies from the capture's place to the preview as it opens. It bypasses the
// window manager and never takes focus or clicks.
class ZoomSprite : public QWidget {
public:
    explicit ZoomSprite(const QImage& image)
        : QWidget(nullptr, Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::WindowTransparentForInput)
        , image_(image)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Nothing else owns the sprite: closing it at the end of its flight deletes it.
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched to the widget, so animating the geometry alone makes the picture grow.
        painter.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

} // namespace

PreviewPanel::PreviewPanel(MediaCalls& media, Control control, QWidget* parent)
    : QWidget(parent, Qt::Window), media_(media), control_(std::move(control))
{
    setObjectName("previewPanel");
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName("previewTitle");
    fullScreenButton_ = new QToolButton(this);
    fullScreenButton_->setObjectName("fullScreenButton");
    fullScreenButton_->setText(tr("전체 화면"));
    // Tab reaches the button, but a click does not move the focus to it.
    fullScreenButton_->setFocusPolicy(Qt::TabFocus);
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName("previewCloseButton");
    closeButton_->setText(tr("닫기"));
    closeButton_->setFocusPolicy(Qt::TabFocus);
    connect(fullScreenButton_, &QToolButton::clicked, this, &PreviewPanel::toggleFullScreen);
    connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);

    content_ = new QStackedWidget(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(titleLabel_, 1);
    bar->addWidget(fullScreenButton_);
    bar->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(content_, 1);
    resize(kDefaultSize);
    // The keys work whichever control has the focus: a focused button would take the arrows.
    for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_Escape}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, key] { handleKey(key); });
    }
}

// Covers a panel destroyed while still presented; after a close this does nothing.
PreviewPanel::~PreviewPanel()
{
    endControl();
}

PreviewViewer* PreviewPanel::viewer() const
{
    return viewer_;
}

void PreviewPanel::present()
{
    // Taken before attach and show, which can both change it.
    const bool wasShowing = isVisibleOrFullScreen();
    controlled_ = true;
    if (control_.attach)
        control_.attach(this);
    // Attaching may have shown the chosen file already: each file is loaded once.
    if (!wasShowing || !showsCurrentFile())
        reloadData();
    if (!wasShowing) {
        // Only a newly opened window is centred, on the screen under the pointer. One already
        // showing stays where the user put it.
        if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            setGeometry(frame);
        }
    }
    show();
    bringToFront();
    // Comes after show, since the flight ends at the window's geometry.
    if (!wasShowing && source_ && currentPath_)
        zoomFrom(source_->sourceFrame(*currentPath_), source_->transitionImage(*currentPath_));
}

// Flies from the capture's place to the panel. An empty place or a missing picture means no
// flight, and the panel has simply appeared.
void PreviewPanel::zoomFrom(const QRect& source, const QImage& image)
{
    if (source.isEmpty() || image.isNull())
        return;
    auto* sprite = new ZoomSprite(image);
    sprite->setGeometry(source);
    sprite->show();
    // The sprite owns the animation, so both go together. The flight starts from the geometry set
    // above, as no start value is given.
    auto* animation = new QPropertyAnimation(sprite, "geometry", sprite);
    animation->setDuration(zoomMs);
    animation->setEndValue(geometry());
    connect(animation, &QPropertyAnimation::finished, sprite, &QWidget::close);
    animation->start();
}

void PreviewPanel::reloadData()
{
    const int count = source_ ? source_->count() : 0;
    // The list may have shrunk: index 5 of 3 files becomes 2, and an empty list gives 0. This
    // correction does not emit currentIndexChanged.
    currentIndex_ = std::clamp(currentIndex_, 0, std::max(0, count - 1));
    showCurrent();
}

// The path is compared as well as the index, because a changed list can hold another file at the
// same place. Without a source or files this is false, so present reloads.
bool PreviewPanel::showsCurrentFile() const
{
    const int count = source_ ? source_->count() : 0;
    const int index = std::clamp(currentIndex_, 0, std::max(0, count - 1));
    return shownIndex_ == index && source_ && index < count && source_->itemAt(index) == currentPath_;
}

// The index is not clamped here: callers keep it from going negative, as handleKey does. Asking
// for the file already shown neither reloads nor emits.
void PreviewPanel::setCurrentIndex(int index)
{
    if (index == currentIndex_ && shownIndex_ == index)
        return;
    currentIndex_ = index;
    // Before the first show the index is only noted: presenting loads the file once.
    if (isVisible())
        showCurrent();
    emit currentIndexChanged(index);
}

void PreviewPanel::showCurrent()
{
    if (viewer_) {
        content_->removeWidget(viewer_);
        // Deleted later, so a call that began in the old viewer's own event can still return
        // through it.
        viewer_->deleteLater();
    }
    shownIndex_ = currentIndex_;
    // None when there is no source, the index is past the end or the source gives no file; the
    // title is then cleared and no viewer is made.
    currentPath_ = source_ && currentIndex_ < source_->count() ? source_->itemAt(currentIndex_) : std::nullopt;
    const auto& path = currentPath_;
    titleLabel_->setText(path ? QFileInfo(*path).fileName() : QString());
    setWindowTitle(titleLabel_->text());
    if (!path)
        return;
    // In device pixels: 960 by 640 at a ratio of 2 gives 1920 by 1280, and the longer side, 1920,
    // goes to the viewer. Before the window is visible its content has no settled size, so the
    // default is used.
    const QSize available = (isVisible() ? content_->size() : kDefaultSize) * devicePixelRatioF();
    viewer_ = PreviewViewer::make(*path, std::max(available.width(), available.height()), media_, content_);
    connect(viewer_, &PreviewViewer::painted, this, &PreviewPanel::framePainted);
    content_->addWidget(viewer_);
    content_->setCurrentWidget(viewer_);
}

void PreviewPanel::toggleFullScreen()
{
    isFullScreen() ? showNormal() : showFullScreen();
}

void PreviewPanel::leaveFullScreen()
{
    if (isFullScreen())
        showNormal();
}

void PreviewPanel::bringToFront()
{
    raise();
    activateWindow();
}

void PreviewPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Follows the window's actual state, so the label is also right when the window manager
    // changes it.
    if (event->type() == QEvent::WindowStateChange)
        fullScreenButton_->setText(isFullScreen() ? tr("전체 화면 끝내기") : tr("전체 화면"));
}

// Returns whether the key belongs to the preview. Arrows are consumed even at the first and last
// file, where they do not wrap around.
bool PreviewPanel::handleKey(int key)
{
    const int count = source_ ? source_->count() : 0;
    switch (key) {
    case Qt::Key_Left:
        if (currentIndex_ > 0)
            setCurrentIndex(currentIndex_ - 1);
        return true;
    case Qt::Key_Right:
        if (currentIndex_ + 1 < count)
            setCurrentIndex(currentIndex_ + 1);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

void PreviewPanel::keyPressEvent(QKeyEvent* event)
{
    // With a modifier held the key is left to QWidget.
    if (event->modifiers() == Qt::NoModifier && handleKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PreviewPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Full screen ends first, so the next present opens a normal window. showNormal also makes the
    // window visible, which is why hide must follow it.
    leaveFullScreen();
    hide();
    endControl();
}

void PreviewPanel::endControl()
{
    // Clearing the flag as it is read lets detach run once per presentation, even when a close is
    // followed by destruction.
    if (!std::exchange(controlled_, false))
        return;
    // Forgotten so that the next presentation loads the file again, even at the same index.
    shownIndex_.reset();
    if (viewer_) {
        content_->removeWidget(viewer_);
        // Deleted at once, so the viewer is gone before detach is called.
        delete viewer_;
    }
    if (control_.detach)
        control_.detach(this);
}

} // namespace kivano
