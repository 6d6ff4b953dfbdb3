#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace kivano {

class PreviewPanel;

// The "편집…" button beside the preview while it shows an image: a small frameless window of
// its own, kept above the preview's top right corner (or under it when there is no room), or in
// the screen's lower right corner clear of the stack in full screen. Tab moves the keyboard from
// the preview's controls to the button and back.
class QuickLookEditPanel : public QWidget {
    Q_OBJECT
public:
    QuickLookEditPanel(PreviewPanel* preview, std::function<void()> edit);
    ~QuickLookEditPanel() override;

    void setShowsImage(bool showsImage) { showsImage_ = showsImage; }
    bool showsImage() const { return showsImage_; }
    bool hasKeyboardFocus() const { return keyboardFocus_; }
    QPushButton* button() const { return button_; }

    // Shows, moves or hides the panel to follow the preview.
    void updatePlacement();
    // Stops following the preview and hides.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hostsButton() const;
    QRect placement() const;
    bool handleTab(QKeyEvent* event);
    QWidget* nextFocus(QWidget* from, bool forward) const;
    void giveFocusBack();
    void hidePanel();
    void raiseIfShown();

    QPointer<PreviewPanel> preview_;
    QPushButton* button_;
    QPointer<QWidget> previousFocus_;
    QPointer<QWidget> firstTabWidget_;
    bool showsImage_ = false;
    bool hasShownFullScreen_ = false;
    bool keyboardFocus_ = false;
};

} // namespace kivano
