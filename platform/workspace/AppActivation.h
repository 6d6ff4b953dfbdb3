#pragma once

#include <QObject>
#include <optional>

namespace kivano {

// An application as the desktop sees it here: a top-level window and the process behind it
// (0 when the window does not name its process).
struct RunningApp {
    quint32 window = 0;
    qint64 pid = 0;

    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// Which application is in front, and handing activation to another one. The X11 one follows the
// window manager's active window; without a window manager nothing is ever in front and nothing
// is activated.
class AppActivation : public QObject {
    Q_OBJECT
public:
    // The X11 one of the running program.
    static AppActivation& system();

    virtual std::optional<RunningApp> frontmostApp() const = 0;
    // Its window is gone or its process has ended.
    virtual bool isTerminated(const RunningApp& app) const = 0;
    // Asks the desktop to bring the application to the front; false when the request cannot be made.
    virtual bool activate(const RunningApp& app) = 0;
    // Gives up the focus so that the desktop picks what comes next.
    virtual void deactivate() = 0;
    // Starts reporting activations through appActivated(); once is enough.
    virtual void startWatching() = 0;

signals:
    void appActivated(const kivano::RunningApp& app);
};

} // namespace kivano
