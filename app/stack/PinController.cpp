/*
 * Opens a window for each pin request and keeps track of those still open. The capture's image is
 * decoded first, so nothing appears when that fails; then a PinPanel is sized, placed, filled with
 * a PinView and shown. The list holds guarded pointers because the panels delete themselves once
 * closed.
 */
#include "app/stack/PinController.h"

#include "app/services/ActiveScreen.h"
#include "app/stack/ItemActions.h"
#include "app/stack/PinPanel.h"
#include "app/stack/PinView.h"
#include "app/store/CaptureStore.h"
#include "core/stack/PinGeometry.h"
#include "platform/imageio/ImageSource.h"
#include "platform/process/PerApplication.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kivano {

PinController::PinController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
}

PinController& PinController::shared()
{
    return PerApplication::object<PinController>([] {
        return new PinController({
            &CaptureStore::shared(),
            [] {
                QScreen* screen = ActiveScreen::shared().screen();
                // The primary screen stands in when there is no active one.
                return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
            },
            [](const QUuid& id) { ItemActions::shared().copy(id, false); },
            [](const QUuid& id) { ItemActions::shared().open(id); },
        });
    });
}

void PinController::pin(const QUuid& id)
{
    const auto item = env_.store->item(id);
    if (!item)
        return;
    const auto source = ImageSource::open(env_.store->files().fileURL(*item));
    const QImage image = source ? source->uprightImage() : QImage();
    if (image.isNull())
        return;

    const QRect visible = env_.visibleFrame();
    const QSizeF size = PinGeometry::size(item->pixelWidth, item->pixelHeight, item->scale, visible.size());
    // The number of pins already open goes into the placement, 0 for the first and 2 for the
    // third, so this comes before the append below.
    const QRectF frame = PinGeometry::frame(visible, size, int(panels().size()));

    auto* panel = new PinPanel(id, size, [copy = env_.copy, id] { copy(id); });
    auto* view = new PinView(id, image, {[copy = env_.copy, id] { copy(id); }, [open = env_.open, id] { open(id); }});
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setGeometry(frame.toRect());
    const QPointer<PinController> self(this);
    // A closed panel lives on until Qt deletes it. Taking it off the list here keeps it from
    // counting towards the place of the next pin.
    panel->onClose = [self, panel] {
        if (self)
            self->panels_.removeAll(panel);
    };
    panels_.append(panel);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

// Guarded pointers turn null when a panel is destroyed without passing through onClose; those
// entries are skipped.
QList<PinPanel*> PinController::panels() const
{
    QList<PinPanel*> open;
    for (const QPointer<PinPanel>& panel : panels_) {
        if (panel)
            open.append(panel);
    }
    return open;
}

} // namespace kivano
