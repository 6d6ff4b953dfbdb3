#include "app/store/CaptureIntake.h"

#include "app/store/CaptureStore.h"

#include "platform/module/MediaCalls.h"

#include <algorithm>

namespace kivano {

namespace {

constexpr QUuid kAdoptedMovies(0x059CBF20, 0xB0CE, 0x42DB, 0x98, 0x9B, 0x53, 0x6F, 0xB4, 0x91, 0xE4, 0xBD);

} // namespace

// The id follows from the movie's name: a launch cut off between writing the poster and saving
// the index left a poster that the next launch writes over instead of adding another. When a
// record already has that id (the movie was trimmed into a GIF that kept it), the next one in
// the same line is taken.
QUuid CaptureIntake::adoptedMovieId(const QString& name) const
{
    QUuid id = QUuid::createUuidV5(kAdoptedMovies, name);
    for (int n = 2; store_.item(id); ++n)
        id = QUuid::createUuidV5(kAdoptedMovies, name + QLatin1Char('\n') + QString::number(n));
    return id;
}

// A movie left in the captures folder by a delivery that did not end: kept when it has a picture
// track, with the poster made from its first frame when that frame reads. One whose first frame
// does not read is kept without a poster, as a delivery stores it, so no launch probes it again.
std::optional<CaptureItem> CaptureIntake::adoptedMovie(MediaCalls& media, const QString& name, const Date& createdAt)
{
    const QString path = files_.captureFile(name);
    const std::optional<MovieReader::Info> info = media.probeMovie(path);
    if (!info)
        return std::nullopt;
    const auto video = std::find_if(info->tracks.begin(), info->tracks.end(),
                                    [](const MovieReader::Track& track) { return track.kind == MovieReader::Track::Kind::video; });
    if (video == info->tracks.end())
        return std::nullopt;
    CaptureItem item = newRecord(name, createdAt, {video->width, video->height}, 1, std::nullopt);
    item.id = adoptedMovieId(name);
    item.duration = info->duration;
    if (const QImage poster = media.posterFrame(path); !poster.isNull())
        store_.writePoster(item, poster);
    return item;
}

} // namespace kivano
