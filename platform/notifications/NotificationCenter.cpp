/*
 * Sends each post through one Qt signal that every observer receives and filters by name. A post
 * on the center's own thread runs the handlers before post() returns; one from another thread
 * waits for that thread's event loop.
 */
#include "platform/notifications/NotificationCenter.h"

#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <QThread>

namespace kivano {

NotificationCenter& NotificationCenter::defaultCenter()
{
    return PerApplication::object<NotificationCenter>([] {
        auto* c = new NotificationCenter;
        // Without this, a first use on a worker would tie the center, and the delivery of queued
        // posts, to that worker.
        if (QCoreApplication::instance())
            c->moveToThread(QCoreApplication::instance()->thread());
        return c;
    });
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    Notification notification{name, object, userInfo};
    if (QThread::currentThread() == thread()) {
        emit posted(notification);
        return;
    }
    // The lambda keeps its own copy; its object pointer turns null if the object dies before
    // delivery.
    QMetaObject::invokeMethod(this, [this, notification] { emit posted(notification); }, Qt::QueuedConnection);
}

QMetaObject::Connection NotificationCenter::observe(const QString& name, QObject* context,
                                                    std::function<void(const Notification&)> handler)
{
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const Notification& n) {
                       if (n.name == name)
                           handler(n);
                   });
}

} // namespace kivano
