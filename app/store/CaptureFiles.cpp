/*
 * Decides where capture files live and what they are called. Files tied to a capture get a path
 * built from its id, while visible captures get a readable name with a counter when it is taken.
 * Path builders touch nothing on disk; reserving and moving do, and they repeat the search when
 * another writer wins the name. Working files carry fixed prefixes, by which the listing methods
 * find them again later.
 */
#include "app/store/CaptureFiles.h"

#include "platform/files/FileSystem.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace kivano {

namespace {

// These prefixes are used both to build names and to search for them, so changing one hides files
// already written under the old one. The leading dot makes them hidden on Unix, which is why the
// searches pass QDir::Hidden.
const QString kRecordingPrefix = QStringLiteral(".kivano-recording-");
const QString kFastStartPrefix = QStringLiteral(".faststart-");
const QString kReplacingPrefix = QStringLiteral(".replacing-");

QStringList filesIn(const QString& folder, const QString& pattern, QDir::Filters filters)
{
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList({pattern}, filters))
        paths.append(dir.filePath(name));
    return paths;
}

} // namespace

QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext)
{
    return uniqueURL(folder, baseName, ext, {});
}

// Counts from 2: if "Shot.png" is taken the next tries are "Shot (2).png" and "Shot (3).png".
// `taken` holds full paths to avoid although they may not exist yet. The link check is needed
// because exists() follows links and reports false for one whose target is missing. The name is
// only free at the moment of looking.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext, const QSet<QString>& taken)
{
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString candidate = folder + QLatin1Char('/') + baseName + suffix;
    for (int counter = 2;
         taken.contains(candidate) || QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter)
        candidate = folder + QLatin1Char('/') + baseName + QStringLiteral(" (%1)").arg(counter) + suffix;
    return candidate;
}

// The file created here holds the name for the caller. Only a name collision leads to another try;
// other errors return at once, and so does the hundredth collision.
Expected<QString, SystemError> reserveUniqueURL(const QString& folder, const QString& baseName, const QString& ext)
{
    // Another writer may take the name between the look and the create: look again.
    for (int attempt = 1;; ++attempt) {
        const QString path = uniqueURL(folder, baseName, ext);
        const auto created = FileSystem::createExclusive(path);
        if (created)
            return path;
        if (created.error() != std::errc::file_exists || attempt == 100)
            return unexpected(created.error());
    }
}

// The move itself refuses to replace a file, so a name taken after the search costs another round,
// not someone's data. An empty result means the move failed for another reason, and callers have
// to test for it.
QString moveToUniqueURL(const QString& file, const QString& folder, const QString& baseName, const QString& ext)
{
    for (;;) {
        const QString target = uniqueURL(folder, baseName, ext);
        const auto moved = SafeFile::moveNoReplace(file, target);
        if (moved)
            return target;
        if (moved.error() != std::errc::file_exists)
            return {};
    }
}

CaptureFiles::CaptureFiles(QString rootDirectory) : root_(std::move(rootDirectory))
{
}

// Local time in the C locale, so the user's language doesn't change the name. Dots stand between
// the parts because some file systems reject colons: 14:30:05 becomes "at 14.30.05".
QString CaptureFiles::fileDateText(const QDateTime& dateTime)
{
    return QStringLiteral("Kivano ")
        + QLocale::c().toString(dateTime.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QString CaptureFiles::originalMovie(const QUuid& id) const
{
    return sidecar(originalsDirectory(), id, QStringLiteral("mp4"));
}

QString CaptureFiles::originalImage(const QUuid& id) const
{
    return sidecar(originalsDirectory(), id, QStringLiteral("png"));
}

QString CaptureFiles::editDocument(const QUuid& id) const
{
    return sidecar(annotationsDirectory(), id, QStringLiteral("json"));
}

QString CaptureFiles::poster(const QUuid& id) const
{
    return sidecar(postersDirectory(), id, QStringLiteral("png"));
}

// Each call makes a new id and so another path; the caller has to keep the result.
QString CaptureFiles::trimmedExport(const QString& ext) const
{
    return capturesDirectory() + QLatin1Char('/') + trimmedExportPrefix() + CaptureItem::uuidText(QUuid::createUuid())
        + QLatin1Char('.') + ext;
}

// Named after the capture, so there is at most one note per capture and a new one lands on the
// same path.
QString CaptureFiles::replacementNote(const QUuid& id) const
{
    return capturesDirectory() + QLatin1Char('/') + kReplacingPrefix + CaptureItem::uuidText(id)
        + QStringLiteral(".json");
}

QStringList CaptureFiles::replacementNotes() const
{
    return filesIn(capturesDirectory(), kReplacingPrefix + QStringLiteral("*.json"),
                   QDir::Files | QDir::Hidden | QDir::NoSymLinks);
}

// Movie and sidecar share one base name, which lets recordingMovie() find the movie from the
// sidecar alone.
CaptureFiles::RecordingWork CaptureFiles::newRecording() const
{
    const QString base =
        recordingsDirectory() + QLatin1Char('/') + kRecordingPrefix + CaptureItem::uuidText(QUuid::createUuid());
    return {base + QStringLiteral(".mp4"), base + QStringLiteral(".json")};
}

// Cuts the last five characters and adds ".mp4" without checking them, so pass only paths ending
// in ".json".
QString CaptureFiles::recordingMovie(const QString& sidecar)
{
    return sidecar.chopped(int(QStringLiteral(".json").size())) + QStringLiteral(".mp4");
}

QStringList CaptureFiles::recordingSidecars() const
{
    return filesIn(recordingsDirectory(), kRecordingPrefix + QStringLiteral("*.json"),
                   QDir::Files | QDir::Hidden | QDir::NoSymLinks);
}

// Placed in the movie's own folder, under a new id each time.
QString CaptureFiles::fastStartCopy(const QString& movie)
{
    return QFileInfo(movie).absolutePath() + QLatin1Char('/') + kFastStartPrefix
        + CaptureItem::uuidText(QUuid::createUuid()) + QStringLiteral(".mp4");
}

// QDir::System is what makes Qt list links whose target is gone.
QStringList CaptureFiles::fastStartCopies() const
{
    // A link left under such a name goes as well.
    return filesIn(recordingsDirectory(), kFastStartPrefix + QLatin1Char('*'), QDir::Files | QDir::Hidden | QDir::System);
}

// Only looks and creates nothing, unlike reserveCapture(); names handed out but not yet written
// belong in `taken`.
QString CaptureFiles::freeCapture(const QString& baseName, const QString& ext, const QSet<QString>& taken) const
{
    return uniqueURL(capturesDirectory(), baseName, ext, taken);
}

QString CaptureFiles::moveInAsCapture(const QString& file, const QString& baseName, const QString& ext) const
{
    return moveToUniqueURL(file, capturesDirectory(), baseName, ext);
}

Expected<QString, SystemError> CaptureFiles::reserveCapture(const QDateTime& takenAt, const QString& ext) const
{
    return reserveCapture(fileDateText(takenAt), ext);
}

Expected<QString, SystemError> CaptureFiles::reserveCapture(const QString& baseName, const QString& ext) const
{
    return reserveUniqueURL(capturesDirectory(), baseName, ext);
}

// A folder that can't be made is logged by its last name only, and the others are still tried.
// Callers get no error here and meet it when they write.
void CaptureFiles::createFolders() const
{
    for (const QString& folder : {capturesDirectory(), originalsDirectory(), annotationsDirectory(), postersDirectory()}) {
        if (!SafeFile::makePrivateFolder(folder))
            qCWarning(Log::app) << "store: cannot create folder" << QFileInfo(folder).fileName();
    }
}

QString CaptureFiles::sidecar(const QString& folder, const QUuid& id, const QString& ext) const
{
    return folder + QLatin1Char('/') + CaptureItem::uuidText(id) + QLatin1Char('.') + ext;
}

} // namespace kivano
