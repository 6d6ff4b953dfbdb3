/*
 * Acts as a tray host over D-Bus. The watcher's list supplies item strings, one of which builds an
 * ExportedMenu; its constructor asks the item for its menu's object path, and reading rows or
 * clicking then calls that object. Calls go over the session's bus and block for up to 3000 ms. A
 * failed call shows up as an empty or false result, not as a test failure, so check isValid()
 * before trusting an empty menu.
 */
#pragma once

#include "support/XSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace kivano::test {

// A tray host's view of a StatusNotifierItem and its exported menu (com.canonical.dbusmenu).
struct MenuRow {
    int id = 0;
    QString label; // "---" for a separator
    bool enabled = true;
};

inline QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    const QDBusMessage reply = xSession().bus().call(call, QDBus::Block, 3000);
    // An error or timeout gives an invalid QVariant, which callers convert to an empty list or an
    // empty path.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

inline QStringList registeredItems()
{
    return property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                    "RegisteredStatusNotifierItems")
        .toStringList();
}

class ExportedMenu {
public:
    // `item` as the watcher lists it: a bus name, optionally followed by the object path.
    explicit ExportedMenu(const QString& item)
    {
        // A bus name cannot contain a slash, so the first one starts the path: ":1.42/Item" splits
        // at 5 into ":1.42" and "/Item".
        const qsizetype slash = item.indexOf('/');
        service_ = slash < 0 ? item : item.left(slash);
        const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
        path_ = property(service_, itemPath, "org.kde.StatusNotifierItem", "Menu").value<QDBusObjectPath>().path();
    }
    bool isValid() const { return !path_.isEmpty(); }

    QList<MenuRow> rows()
    {
        // Lets the program refresh its root menu, id 0, before the layout is read; the answer is
        // ignored.
        call("AboutToShow", {0});
        // Parent 0 with depth -1 asks for the whole tree, and the empty list for every property. A
        // good reply holds a revision and the root node.
        const QDBusMessage reply = call("GetLayout", {0, -1, QStringList()});
        QList<MenuRow> rows;
        if (reply.arguments().size() == 2) {
            // Only the root gets a list to fill, so entries of submenus are parsed but left out.
            readNode(reply.arguments().at(1).value<QDBusArgument>(), &rows);
        }
        return rows;
    }

    QStringList labels()
    {
        QStringList texts;
        for (const MenuRow& row : rows())
            texts << row.label;
        return texts;
    }

    bool click(const QString& label)
    {
        // Rereads the menu, so the id is current. The first matching label wins, even on a
        // disabled row, and true means only that the event was answered.
        for (const MenuRow& row : rows()) {
            if (row.label == label)
                return call("Event", {row.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                           .type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, "com.canonical.dbusmenu", method);
        message.setArguments(arguments);
        return xSession().bus().call(message, QDBus::Block, 3000);
    }

    // One layout node and, when asked, its visible children in order.
    static MenuRow readNode(const QDBusArgument& node, QList<MenuRow>* children, bool* visible = nullptr)
    {
        MenuRow row;
        QVariantMap properties;
        node.beginStructure();
        // The argument is read as a stream, so id, properties and children must be taken in this
        // order.
        node >> row.id >> properties;
        node.beginArray();
        while (!node.atEnd()) {
            QDBusVariant child;
            node >> child;
            bool shown = true;
            const MenuRow childRow = readNode(child.variant().value<QDBusArgument>(), nullptr, &shown);
            if (children && shown)
                children->append(childRow);
        }
        node.endArray();
        node.endStructure();
        row.label = properties.value("type").toString() == "separator" ? QStringLiteral("---")
                                                                        : properties.value("label").toString();
        // The menu protocol lets properties at their default be omitted, so a missing "enabled" or
        // "visible" counts as true.
        row.enabled = properties.value("enabled", true).toBool();
        if (visible)
            *visible = properties.value("visible", true).toBool();
        return row;
    }

    QString service_;
    QString path_;
};

} // namespace kivano::test
