#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

namespace kivano {

// Tells when another application may have quit: a top-level window was destroyed (X11
// DestroyNotify on the root). A burst of windows closing together is reported once, after a
// quarter of a second of quiet. Nothing is reported off X11.
class ApplicationWatcher : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int kQuietMs = 250;

    explicit ApplicationWatcher(QObject* parent = nullptr);
    ~ApplicationWatcher() override;

signals:
    void applicationQuit();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QTimer quiet_;
    bool filtering_ = false;
};

} // namespace kivano
