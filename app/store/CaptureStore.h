#pragma once

#include "core/CaptureItem.h"
#include "core/Date.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kivano {

class NotificationCenter;

// The first free path in `folder` for baseName.ext: the plain name, then "baseName (2).ext",
// "baseName (3).ext" and so on. The name is only chosen; the caller creates the file.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext);

// Every capture of one release channel: the files under the store root, the records in memory
// and the same records in "index.json". GUI thread only; every change rewrites the index and
// posts "Kivano.storeDidChange".
class CaptureStore : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        std::function<QUuid()> makeId = [] { return QUuid::createUuid(); };
        NotificationCenter* notifications = nullptr; // the default centre when null
    };

    explicit CaptureStore(const QString& rootDirectory);
    CaptureStore(const QString& rootDirectory, Environment environment);
    // The store of the running channel, made on first use.
    static CaptureStore& shared();
    // The store root for a bundle identifier: the data folder + "Kivano" or the identifier.
    static QString rootDirectory(const std::optional<QString>& bundleIdentifier);
    // "Kivano 2026-03-05 at 14.07.09": the base name of a capture made at that local time.
    static QString fileDateText(const QDateTime& dateTime);

    const QString& rootDirectory() const { return root_; }
    QString capturesDirectory() const { return root_ + QStringLiteral("/Captures"); }
    QString originalsDirectory() const { return root_ + QStringLiteral("/Originals"); }
    QString annotationsDirectory() const { return root_ + QStringLiteral("/Annotations"); }
    QString postersDirectory() const { return root_ + QStringLiteral("/Posters"); }
    QString indexURL() const { return root_ + QStringLiteral("/index.json"); }
    QString fileURL(const CaptureItem& item) const { return capturesDirectory() + QLatin1Char('/') + item.fileName; }

    const QList<CaptureItem>& items() const { return items_; }
    std::optional<CaptureItem> item(const QUuid& id) const;

    // Writes the index from the records; false when it could not be written.
    bool save();

protected:
    void postStoreDidChange();
    QDateTime now() const { return environment_.now(); }
    NotificationCenter& notifications() const;

    QList<CaptureItem> items_;
    QList<QUuid> closedOrder_;

private:
    void createFolders();
    void loadIndex();
    bool setDamagedIndexAside();

    QString root_;
    Environment environment_;
    bool indexDamaged_ = false;
};

} // namespace kivano
