#pragma once

#include "core/foundation/Expected.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano {

// One release named by the update feed, a JSON object
// {"items": [{"version", "build", "url", "length", "ed25519"}, ...]}: the archive at `url` is
// exactly `length` bytes and `signature` is its detached Ed25519 signature.
struct UpdateRelease {
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static constexpr int kSignatureBytes = 64;
    // The largest archive the program downloads: a feed cannot fill the disk before the
    // signature is checked.
    static constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;

    enum class FeedError { tooLarge, notAFeed };

    // The display version.
    QString version;
    QString build;
    QUrl url;
    qint64 length = 0;
    QByteArray signature;

    // The release to offer a copy running `runningBuild`: the highest build strictly newer than
    // it, none when no item is. Items with a missing or mistyped field, an address the feed's rule
    // refuses, a length below one byte or above kMaxArchiveBytes, or a signature that is not strict Base64 of 64 bytes are
    // passed over.
    static Expected<std::optional<UpdateRelease>, FeedError> newest(const QByteArray& feed, const QString& runningBuild);

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

// When the scheduled check runs.
namespace UpdateSchedule {

constexpr double kIntervalSeconds = 24 * 60 * 60;

// Due when there was no check yet, the last one is a day old or more, or it lies in the future
// (the clock was set back). Times are seconds on the stored dates' scale.
bool isDue(std::optional<double> lastCheck, double now);

} // namespace UpdateSchedule

} // namespace kivano
