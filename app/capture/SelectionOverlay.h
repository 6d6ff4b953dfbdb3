#pragma once

#include "app/capture/ScreenSnapshotter.h"
#include "core/capture/SelectionGeometry.h"
#include "platform/screens/Screens.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>

namespace kivano {

class SelectionView;

// The region the user chose: in points from the lower-left corner of its screen, always inside
// it; the pixels cut out of the frozen still; pixels per point of that still.
struct SelectedArea {
    quint32 displayID = 0;
    QRectF rect;
    QImage image;
    double scale = 1;
};

struct SelectionOutcome {
    enum class Kind { area, windowMode, cancelled };
    Kind kind = Kind::cancelled;
    SelectedArea area; // for Kind::area

    static SelectionOutcome cancelled() { return {}; }
};

// The interactive selection over frozen displays: one window per display, each showing that
// display's still, with the pointer and keyboard grabbed so the program never has to be in
// front. Reports exactly one outcome per selection. GUI thread.
class SelectionOverlay : public QObject {
    Q_OBJECT
public:
    struct Target {
        Screen screen;
        QImage snapshot; // the whole display at full pixel size
    };
    using Completion = std::function<void(const SelectionOutcome&)>;

    static SelectionOverlay& shared();

    // Shows each screen's frozen copy in that screen's window at once, while its still is still
    // being read: `begin` then opens the selection in the same windows, or `thaw` takes them
    // away when no selection follows. Nothing happens while a selection is open.
    void freeze(const QList<Screen>& screens, const ScreenSnapshotter::FrozenScreens& copies);
    void thaw();

    // A selection already open, or no target, answers `completion` with cancelled at once.
    void begin(const QList<Target>& targets, bool allowsWindowMode, bool clickSelectsScreen, const QString& hint,
               Completion completion);
    // Open exactly while a completion waits.
    bool isOpen() const { return bool(completion_); }
    QList<SelectionView*> windows() const;

    // Called by the views. Only the first outcome of a selection counts.
    void finish(const SelectionOutcome& outcome);
    // While a drag runs every pointer event goes to the view it started on, as a drag would.
    void dragStarted(SelectionView* view);
    void dragEnded();
    // Shift or Alt changed: reshapes the drag on whichever screen it runs.
    void modifiersChanged(SelectionGeometry::Modifiers modifiers);

private:
    QWidget* takeFrame(QList<QPointer<QWidget>>& spare, const Screen& screen);
    void hideFrames();
    void grabInput(int attemptsLeft);
    void grabPointer(SelectionView* view, bool ownerEvents);
    void releaseInput();

    Completion completion_;
    QList<QPointer<SelectionView>> windows_;
    // The top-level windows the views are shown in, one per screen, kept while hidden.
    QList<QPointer<QWidget>> frames_;
    QPointer<SelectionView> keyWindow_;
    QPointer<SelectionView> dragView_;
};

} // namespace kivano
