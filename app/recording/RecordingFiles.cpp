#include "app/recording/RecordingFiles.h"

#include "app/store/CaptureStore.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/media/MovieRemux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kivano::RecordingFiles {

namespace {

const QString kPrefix = QStringLiteral(".kivano-recording-");
const QString kCopyPrefix = QStringLiteral(".faststart-");
constexpr qint64 kLargestSidecar = 64 * 1024;

bool replace(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString stringField(const nlohmann::json& json, const char* key)
{
    return json.contains(key) && json[key].is_string() ? QString::fromStdString(json[key].get<std::string>()) : QString();
}

bool isIndexed(const CaptureStore& store, const QString& name)
{
    return std::any_of(store.items().begin(), store.items().end(),
                       [&](const CaptureItem& item) { return item.fileName == name; });
}

// The name held when it started: still empty, or holding the movie moved there before the
// process ended; none when it is gone or already indexed.
std::optional<QFileInfo> heldName(const CaptureStore& store, const QString& reserved)
{
    if (!SafeFile::isPlainFileName(reserved) || isIndexed(store, reserved))
        return std::nullopt;
    const QFileInfo held(store.capturesDirectory() + QLatin1Char('/') + reserved);
    if (!held.isFile() || held.isSymLink())
        return std::nullopt;
    return held;
}

std::optional<Leftover> readLeftover(const CaptureStore& store, const QString& sidecar)
{
    const std::optional<QByteArray> bytes = RegularFile::read(sidecar, kLargestSidecar);
    if (!bytes || bytes->size() > kLargestSidecar)
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const QString name = stringField(json, "name");
    if (!SafeFile::isPlainFileName(name + QStringLiteral(".mp4")))
        return std::nullopt;
    Leftover leftover;
    leftover.files.sidecar = sidecar;
    leftover.files.movie = sidecar.chopped(5) + QStringLiteral(".mp4");
    if (json.contains("pointWidth") && json["pointWidth"].is_number())
        leftover.pointWidth = json["pointWidth"].get<double>();
    if (json.contains("sourceApp") && json["sourceApp"].is_string())
        leftover.sourceApp = stringField(json, "sourceApp");
    const std::optional<QFileInfo> held = heldName(store, stringField(json, "reserved"));
    if (held)
        leftover.files.reserved = held->filePath();
    if (!QFileInfo::exists(leftover.files.movie)) {
        // Moved to its name before the process ended: what is left is finishing it there.
        if (held && held->size() > 0)
            leftover.files.movie = leftover.files.reserved;
        return leftover;
    }
    if (held && held->size() == 0)
        return leftover;
    const std::optional<QString> free = reserveUniqueURL(store.capturesDirectory(), name, QStringLiteral("mp4"));
    if (!free)
        return std::nullopt;
    leftover.files.reserved = *free;
    return leftover;
}

} // namespace

QString folder(const CaptureStore& store)
{
    return store.rootDirectory() + QStringLiteral("/Recordings");
}

std::optional<Reservation> reserve(const CaptureStore& store, const QDateTime& start, double pointWidth,
                                   const std::optional<QString>& sourceApp, RecordingFormat format)
{
    const QString dir = folder(store);
    if (!SafeFile::makePrivateFolder(dir))
        return std::nullopt;
    const QString name = CaptureStore::fileDateText(start);
    const std::optional<QString> held = reserveUniqueURL(store.capturesDirectory(), name, QStringLiteral("mp4"));
    if (!held)
        return std::nullopt;
    const QString base = dir + QLatin1Char('/') + kPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Reservation reservation{base + QStringLiteral(".mp4"), base + QStringLiteral(".json"), *held};
    nlohmann::json sidecar = {{"name", name.toStdString()},
                              {"reserved", QFileInfo(*held).fileName().toStdString()},
                              {"pointWidth", pointWidth},
                              {"format", rawValue(format).toStdString()}};
    if (sourceApp)
        sidecar["sourceApp"] = sourceApp->toStdString();
    if (!SafeFile::atomicWrite(reservation.sidecar, QByteArray::fromStdString(sidecar.dump()))) {
        QFile::remove(*held);
        return std::nullopt;
    }
    return reservation;
}

void discard(const Reservation& reservation)
{
    if (reservation.movie != reservation.reserved)
        QFile::remove(reservation.movie);
    QFile::remove(reservation.sidecar);
    if (QFileInfo(reservation.reserved).size() == 0)
        QFile::remove(reservation.reserved);
}

std::optional<QString> finish(const Reservation& reservation, std::optional<qint64> byteLimit,
                              const std::function<void()>& remuxed)
{
    if (reservation.movie == reservation.reserved)
        return reservation.reserved;
    const QString copy = QFileInfo(reservation.movie).absolutePath() + QLatin1Char('/') + kCopyPrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    const QString captures = QFileInfo(reservation.reserved).absolutePath();
    QString error;
    if (MovieRemux::faststart(reservation.movie, copy, &error, byteLimit)) {
        if (remuxed)
            remuxed();
        // The fragmented movie is the only copy until the new one is on the disk under its name.
        if (SafeFile::syncFiles({copy}) && replace(copy, reservation.reserved) && SafeFile::syncFiles({}, {captures})) {
            QFile::remove(reservation.movie);
            return reservation.reserved;
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    QFile::remove(copy);
    qCWarning(Log::capture()).noquote() << "recording index not moved to the front:" << error;
    // The fragmented movie plays as it is; a rename needs no room on the disk.
    if (replace(reservation.movie, reservation.reserved))
        return reservation.reserved;
    qCCritical(Log::capture()).noquote() << "recording left for the next launch:" << reservation.movie;
    return std::nullopt;
}

void release(const Reservation& reservation)
{
    QFile::remove(reservation.sidecar);
}

QList<Leftover> leftovers(const CaptureStore& store)
{
    QList<Leftover> found;
    const QDir dir(folder(store));
    const QStringList sidecars =
        dir.entryList({kPrefix + QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : sidecars) {
        const std::optional<Leftover> leftover = readLeftover(store, dir.filePath(name));
        if (leftover && QFileInfo::exists(leftover->files.movie))
            found.append(*leftover);
        else if (leftover)
            discard(leftover->files);
    }
    return found;
}

void removeUnfinishedCopies(const CaptureStore& store)
{
    const QDir dir(folder(store));
    for (const QString& name : dir.entryList({kCopyPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace kivano::RecordingFiles
