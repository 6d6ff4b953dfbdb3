#include "platform/media/MediaInfo.h"

#include "core/recording/GifDelays.h"
#include "platform/files/RegularFile.h"
#include "platform/media/MovieReader.h"

namespace kivano::MediaInfo {

namespace {

// Larger than any GIF the program makes or takes in.
constexpr qint64 kLargestGif = 1LL << 30;

} // namespace

double gifDuration(const QString& path)
{
    return GifDelays::total(RegularFile::read(path, kLargestGif).value_or(QByteArray()));
}

QImage posterFrame(const QString& path)
{
    return MovieReader::posterFrame(path);
}

} // namespace kivano::MediaInfo
