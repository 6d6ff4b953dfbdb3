#pragma once

#include <QRect>
#include <QUuid>
#include <optional>

class QWidget;

namespace kivano {

// A window that browses its own captures in the preview (the history grid).
class QuickLookSource {
public:
    virtual ~QuickLookSource() = default;
    // The window that shows the source's captures.
    virtual QWidget* sourceWindow() const = 0;
    // Where the capture shows on the screen (Qt coordinates), for the zoom; none when hidden.
    virtual std::optional<QRect> quickLookFrame(const QUuid& id) = 0;
    // Browsing from this source ended; the capture shown last, if any.
    virtual void quickLookDidClose(const std::optional<QUuid>& lastShown) = 0;
};

} // namespace kivano
