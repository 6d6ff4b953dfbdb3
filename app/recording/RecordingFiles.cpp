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
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kivano::RecordingFiles {

namespace {

const QString kPrefix = QStringLiteral(".kivano-recording-");
constexpr qint64 kLargestSidecar = 64 * 1024;

bool replace(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

std::optional<Leftover> readLeftover(const CaptureStore& store, const QString& sidecar)
{
    const std::optional<QByteArray> bytes = RegularFile::read(sidecar, kLargestSidecar);
    if (!bytes || bytes->size() > kLargestSidecar)
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string())
        return std::nullopt;
    const QString name = QString::fromStdString(json["name"].get<std::string>());
    if (!SafeFile::isPlainFileName(name + QStringLiteral(".mp4")))
        return std::nullopt;
    Leftover leftover;
    leftover.files.sidecar = sidecar;
    leftover.files.movie = sidecar.chopped(5) + QStringLiteral(".mp4");
    if (json.contains("pointWidth") && json["pointWidth"].is_number())
        leftover.pointWidth = json["pointWidth"].get<double>();
    if (json.contains("sourceApp") && json["sourceApp"].is_string())
        leftover.sourceApp = QString::fromStdString(json["sourceApp"].get<std::string>());
    // The name held when it started, when still empty; else the first free one now.
    if (json.contains("reserved") && json["reserved"].is_string()) {
        const QString reserved = QString::fromStdString(json["reserved"].get<std::string>());
        const QFileInfo held(store.capturesDirectory() + QLatin1Char('/') + reserved);
        if (SafeFile::isPlainFileName(reserved) && held.isFile() && !held.isSymLink() && held.size() == 0) {
            leftover.files.reserved = held.filePath();
            return leftover;
        }
    }
    const std::optional<QString> held = reserveUniqueURL(store.capturesDirectory(), name, QStringLiteral("mp4"));
    if (!held)
        return std::nullopt;
    leftover.files.reserved = *held;
    return leftover;
}

} // namespace

QString folder(const CaptureStore& store)
{
    return store.rootDirectory() + QStringLiteral("/Recordings");
}

std::optional<Reservation> reserve(const CaptureStore& store, const QDateTime& start, double pointWidth,
                                   const std::optional<QString>& sourceApp)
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
                              {"format", "mp4"}};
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
    QFile::remove(reservation.movie);
    QFile::remove(reservation.sidecar);
    if (QFileInfo(reservation.reserved).size() == 0)
        QFile::remove(reservation.reserved);
}

std::optional<QString> finish(const Reservation& reservation, std::optional<qint64> byteLimit)
{
    const QString copy = QFileInfo(reservation.movie).absolutePath() + QStringLiteral("/.faststart-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    QString error;
    if (MovieRemux::faststart(reservation.movie, copy, &error, byteLimit) && replace(copy, reservation.reserved)) {
        QFile::remove(reservation.movie);
        QFile::remove(reservation.sidecar);
        return reservation.reserved;
    }
    QFile::remove(copy);
    qCWarning(Log::capture()).noquote() << "recording index not moved to the front:" << error;
    // The fragmented movie plays as it is; a rename needs no room on the disk.
    if (replace(reservation.movie, reservation.reserved)) {
        QFile::remove(reservation.sidecar);
        return reservation.reserved;
    }
    qCCritical(Log::capture()).noquote() << "recording left for the next launch:" << reservation.movie;
    return std::nullopt;
}

QList<Leftover> leftovers(const CaptureStore& store)
{
    QList<Leftover> found;
    const QDir dir(folder(store));
    const QStringList sidecars =
        dir.entryList({kPrefix + QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : sidecars)
        if (std::optional<Leftover> leftover = readLeftover(store, dir.filePath(name)))
            found.append(*leftover);
    return found;
}

} // namespace kivano::RecordingFiles
