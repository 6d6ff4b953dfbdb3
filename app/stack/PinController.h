#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <functional>

namespace kivano {

class CaptureStore;
class PinPanel;

// The captures pinned to the screen: each one a small frameless window above the others on
// every workspace, as many as the user likes, the same capture more than once. GUI thread only.
class PinController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        CaptureStore* store = nullptr;
        // The usable area of the stack's screen, in Qt coordinates.
        std::function<QRect()> visibleFrame;
        std::function<void(const QUuid&)> copy;
        std::function<void(const QUuid&)> open;
    };

    explicit PinController(Environment environment, QObject* parent = nullptr);
    static PinController& shared();

    // Opens a pin for the capture; nothing, and no message, when it is gone or its file is not
    // an image.
    void pin(const QUuid& id);

    QList<PinPanel*> panels() const;

private:
    Environment env_;
    QList<QPointer<PinPanel>> panels_;
};

} // namespace kivano
