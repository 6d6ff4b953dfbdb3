#include "platform/media/FragmentedMovie.h"

#include "platform/media/MovieReader.h"

#include <QFile>
#include <QtEndian>

namespace kivano::FragmentedMovie {

namespace {

struct Box {
    QByteArray type;
    qint64 size = 0; // header included
};

// The top-level box at the file's position; none at the end or on a header that cannot be.
std::optional<Box> readBox(QFile& file)
{
    const QByteArray header = file.read(8);
    if (header.size() < 8)
        return std::nullopt;
    Box box{header.mid(4, 4), qFromBigEndian<quint32>(header.constData())};
    if (box.size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return std::nullopt;
        box.size = qint64(qFromBigEndian<quint64>(large.constData()));
    } else if (box.size == 0) {
        box.size = file.size() - file.pos() + 8; // to the end of the file
    }
    if (box.size < 8)
        return std::nullopt;
    return box;
}

// Where the last fragment (a "moof" and the "mdat" after it) that lies wholly in the file ends.
qint64 wholeFragmentsEnd(QFile& file)
{
    qint64 end = 0;
    bool inFragment = false;
    for (qint64 at = 0; at < file.size();) {
        file.seek(at);
        const std::optional<Box> box = readBox(file);
        if (!box || at + box->size > file.size())
            break;
        at += box->size;
        if (box->type == "moof")
            inFragment = true;
        else if (box->type == "mdat" && inFragment)
            end = at, inFragment = false;
    }
    return end;
}

} // namespace

std::optional<double> keepWholeFragments(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::nullopt;
    const qint64 end = wholeFragmentsEnd(file);
    if (end == 0 || !file.resize(end))
        return std::nullopt;
    file.close();
    const std::optional<MovieReader::Info> info = MovieReader::probe(path);
    if (!info || info->count(MovieReader::Track::Kind::video) == 0)
        return std::nullopt;
    return info->duration;
}

} // namespace kivano::FragmentedMovie
