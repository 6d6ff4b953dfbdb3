#pragma once

#include "app/stack/ImageDrop.h"

#include <QObject>
#include <functional>
#include <optional>

class QWidget;

namespace kivano {

class CaptureStore;
class ItemActions;

// Makes a widget take image drops: the drag is classified once as it enters and kept until it
// leaves or drops; `highlight` shows the accent border while a drag that can be taken is over it.
class ImageDropTarget : public QObject {
    Q_OBJECT
public:
    ImageDropTarget(QWidget* widget, ItemActions& actions, CaptureStore& store, std::function<void(bool)> highlight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemActions& actions_;
    CaptureStore& store_;
    std::function<void(bool)> highlight_;
    std::optional<ImageDrop::Payload> payload_;
};

} // namespace kivano
