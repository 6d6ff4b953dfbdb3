#include "app/store/CaptureStore.h"

#include "platform/media/MediaInfo.h"
#include "platform/media/MovieReader.h"

#include <algorithm>

namespace kivano {

// A movie left in the captures folder by a delivery that did not end: kept when its first frame
// reads, with the poster made from that frame.
std::optional<CaptureItem> CaptureStore::adoptedMovie(const QString& name, const Date& createdAt)
{
    const QString path = capturesDirectory() + QLatin1Char('/') + name;
    const std::optional<MovieReader::Info> info = MovieReader::probe(path);
    if (!info)
        return std::nullopt;
    const auto video = std::find_if(info->tracks.begin(), info->tracks.end(),
                                    [](const MovieReader::Track& track) { return track.kind == MovieReader::Track::Kind::video; });
    const QImage poster = video == info->tracks.end() ? QImage() : MediaInfo::posterFrame(path);
    if (poster.isNull())
        return std::nullopt;
    CaptureItem item = newRecord(name, createdAt, {video->width, video->height}, 1, std::nullopt);
    item.duration = info->duration;
    writePoster(item, poster);
    return item;
}

} // namespace kivano
