#include "app/recording/RecordingFiles.h"

#include "app/store/CaptureStore.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kivano::RecordingFiles {

namespace {

const QString kPrefix = QStringLiteral(".kivano-recording-");
const QString kCopyPrefix = QStringLiteral(".faststart-");
constexpr qint64 kLargestSidecar = 64 * 1024;

QString stringField(const nlohmann::json& json, const char* key)
{
    return json.contains(key) && json[key].is_string() ? QString::fromStdString(json[key].get<std::string>()) : QString();
}

template <typename Number>
Number numberField(const nlohmann::json& json, const char* key, Number fallback)
{
    return json.contains(key) && json[key].is_number() ? json[key].get<Number>() : fallback;
}

// Whether a record names the file, other than the record `own`.
bool isIndexed(const CaptureStore& store, const QString& name, const QUuid& own = {})
{
    return std::any_of(store.items().begin(), store.items().end(),
                       [&](const CaptureItem& item) { return item.fileName == name && item.id != own; });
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

std::optional<nlohmann::json> readSidecar(const QString& sidecar)
{
    const auto bytes = RegularFile::read(sidecar, kLargestSidecar);
    if (!bytes || bytes->size() > kLargestSidecar)
        return std::nullopt;
    nlohmann::json json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

bool writeSidecar(const QString& sidecar, const nlohmann::json& json)
{
    return SafeFile::atomicWrite(sidecar, QByteArray::fromStdString(json.dump())).has_value();
}

// The GIF the sidecar notes, when it was made whole (it replaces its empty held name only when
// complete) and no record but the recording's own names it.
std::optional<GifPlan> madeGif(const CaptureStore& store, const nlohmann::json& json, const QUuid& id)
{
    if (!json.contains("gif") || !json["gif"].is_object())
        return std::nullopt;
    const nlohmann::json& note = json["gif"];
    GifPlan gif;
    gif.name = stringField(note, "name");
    if (!SafeFile::isPlainFileName(gif.name) || !gif.name.endsWith(QStringLiteral(".gif"))
        || isIndexed(store, gif.name, id))
        return std::nullopt;
    const QFileInfo file(store.capturesDirectory() + QLatin1Char('/') + gif.name);
    if (!file.isFile() || file.isSymLink() || file.size() == 0)
        return std::nullopt;
    gif.fps = numberField(note, "fps", gif.fps);
    gif.width = numberField(note, "width", gif.width);
    gif.scale = numberField(note, "scale", gif.scale);
    return gif;
}

std::optional<Leftover> readLeftover(const CaptureStore& store, const QString& sidecar)
{
    const std::optional<nlohmann::json> read = readSidecar(sidecar);
    if (!read)
        return std::nullopt;
    const nlohmann::json& json = *read;
    const QString name = stringField(json, "name");
    if (!SafeFile::isPlainFileName(name + QStringLiteral(".mp4")))
        return std::nullopt;
    Leftover leftover;
    leftover.files.sidecar = sidecar;
    leftover.files.movie = sidecar.chopped(5) + QStringLiteral(".mp4");
    leftover.files.id = QUuid::fromString(stringField(json, "id"));
    if (leftover.files.id.isNull())
        leftover.files.id = QUuid::createUuid();
    leftover.pointWidth = numberField(json, "pointWidth", 0.0);
    if (json.contains("sourceApp") && json["sourceApp"].is_string())
        leftover.sourceApp = stringField(json, "sourceApp");
    const std::optional<QFileInfo> held = heldName(store, stringField(json, "reserved"));
    if (held)
        leftover.files.reserved = held->filePath();
    leftover.gif = madeGif(store, json, leftover.files.id);
    const QString original = originalPath(store, leftover.files.id);
    if (leftover.gif && !QFileInfo::exists(leftover.files.movie) && QFileInfo(original).isFile()) {
        // Kept as the GIF's original before the process ended: what is left is the record.
        leftover.files.movie = original;
        return leftover;
    }
    if (!QFileInfo::exists(leftover.files.movie)) {
        // Moved to its name before the process ended: what is left is finishing it there.
        if (held && held->size() > 0)
            leftover.files.movie = leftover.files.reserved;
        return leftover;
    }
    if (held && held->size() == 0)
        return leftover;
    const auto free = reserveUniqueURL(store.capturesDirectory(), name, QStringLiteral("mp4"));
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
    const auto held = reserveUniqueURL(store.capturesDirectory(), name, QStringLiteral("mp4"));
    if (!held)
        return std::nullopt;
    const QString base = dir + QLatin1Char('/') + kPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Reservation reservation{base + QStringLiteral(".mp4"), base + QStringLiteral(".json"), *held, QUuid::createUuid()};
    nlohmann::json sidecar = {{"name", name.toStdString()},
                              {"reserved", QFileInfo(*held).fileName().toStdString()},
                              {"id", reservation.id.toString(QUuid::WithoutBraces).toStdString()},
                              {"pointWidth", pointWidth},
                              {"format", rawValue(format).toStdString()}};
    if (sourceApp)
        sidecar["sourceApp"] = sourceApp->toStdString();
    if (!writeSidecar(reservation.sidecar, sidecar)) {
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
    if (!reservation.reserved.isEmpty() && QFileInfo(reservation.reserved).size() == 0)
        QFile::remove(reservation.reserved);
}

std::optional<QString> finish(MediaCalls& media, const Reservation& reservation, std::optional<qint64> byteLimit,
                              const std::function<void()>& remuxed)
{
    if (reservation.movie == reservation.reserved)
        return reservation.reserved;
    const QString copy = QFileInfo(reservation.movie).absolutePath() + QLatin1Char('/') + kCopyPrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    const QString captures = QFileInfo(reservation.reserved).absolutePath();
    QString error;
    if (media.faststart(reservation.movie, copy, &error, byteLimit)) {
        if (remuxed)
            remuxed();
        // The fragmented movie is the only copy until the new one is on the disk under its name.
        if (SafeFile::syncFiles({copy}) && SafeFile::replace(copy, reservation.reserved)
            && SafeFile::syncFiles({}, {captures})) {
            QFile::remove(reservation.movie);
            return reservation.reserved;
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    QFile::remove(copy);
    qCWarning(Log::capture()).noquote() << "recording index not moved to the front:" << error;
    // The fragmented movie plays as it is; a rename needs no room on the disk.
    if (SafeFile::replace(reservation.movie, reservation.reserved))
        return reservation.reserved;
    qCCritical(Log::capture()).noquote() << "recording left for the next launch:" << reservation.movie;
    return std::nullopt;
}

bool noteGif(const Reservation& reservation, const GifPlan& gif)
{
    std::optional<nlohmann::json> json = readSidecar(reservation.sidecar);
    if (!json)
        return false;
    (*json)["gif"] = {{"name", gif.name.toStdString()}, {"fps", gif.fps}, {"width", gif.width}, {"scale", gif.scale}};
    return writeSidecar(reservation.sidecar, *json);
}

QString originalPath(const CaptureStore& store, const QUuid& id)
{
    return store.originalsDirectory() + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".mp4");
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
