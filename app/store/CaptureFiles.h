#pragma once

#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"
#include "core/store/CaptureItem.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace kivano {

// A file-system error with its description.
struct FileError {
    QString description;
};

// The first free path in `folder` for baseName.ext: the plain name, then "baseName (2).ext",
// "baseName (3).ext" and so on. The name is only chosen; the caller creates the file.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext);
// The same, stepping over the paths in `taken` too: names given out in a batch before any exists.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext, const QSet<QString>& taken);
// The same name, taken at once by creating it empty (mode 0600), so a writer that finishes
// later still finds it its own; the error when the folder refuses.
Expected<QString, SystemError> reserveUniqueURL(const QString& folder, const QString& baseName, const QString& ext);
// Moves a file into `folder` under the first free name for baseName.ext, never replacing one;
// the new path, or an empty one when the move failed.
QString moveToUniqueURL(const QString& file, const QString& folder, const QString& baseName, const QString& ext);

// Where every file of the store lives under its root: the folders, each capture's file and the
// sidecars named after its record's id, the index, and the name a new capture takes.
class CaptureFiles {
public:
    explicit CaptureFiles(QString rootDirectory);

    // The store root for a bundle identifier: the data folder + "Kivano" or the identifier.
    static QString rootDirectory(const std::optional<QString>& bundleIdentifier);
    // "Kivano 2026-03-05 at 14.07.09": the base name of a capture made at that local time.
    static QString fileDateText(const QDateTime& dateTime);
    // The name prefix of a trimmed export waiting in the captures folder to replace its capture.
    static QString trimmedExportPrefix() { return QStringLiteral(".trim-"); }

    const QString& rootDirectory() const { return root_; }
    QString capturesDirectory() const { return root_ + QStringLiteral("/Captures"); }
    QString originalsDirectory() const { return root_ + QStringLiteral("/Originals"); }
    QString annotationsDirectory() const { return root_ + QStringLiteral("/Annotations"); }
    QString postersDirectory() const { return root_ + QStringLiteral("/Posters"); }
    // Movies being recorded, with what the next launch needs to finish them.
    QString recordingsDirectory() const { return root_ + QStringLiteral("/Recordings"); }
    // Where the screen-capture tool writes, outside the captures folder; what a quit or a crash
    // left there is taken in at launch.
    QString toolStagingDirectory() const { return root_ + QStringLiteral("/.tool-staging"); }
    // The program's temporary files that end up in the store (cut-outs, dropped files), on its
    // file system so that moving them in never copies; made on demand, emptied of them at launch.
    QString temporaryDirectory() const { return root_ + QStringLiteral("/.temporary"); }
    QString indexURL() const { return root_ + QStringLiteral("/index.json"); }
    QString fileURL(const CaptureItem& item) const { return captureFile(item.fileName); }
    // The file of that name in the captures folder.
    QString captureFile(const QString& name) const { return capturesDirectory() + QLatin1Char('/') + name; }

    // The movie a GIF is made from, or a trimmed video's whole movie.
    QString originalMovie(const QUuid& id) const;
    // An edited image's picture as it was taken.
    QString originalImage(const QUuid& id) const;
    // The editor's document of an image, or the trim document of a movie or GIF.
    QString editDocument(const QUuid& id) const;
    // The first frame of a video, its picture on cards and in the history.
    QString poster(const QUuid& id) const;
    // A new hidden name in the captures folder for a trimmed export, with the extension.
    QString trimmedExport(const QString& ext) const;
    // The note a media replacement keeps in the captures folder while its new file goes in and
    // the index catches up: the record it makes and the file it replaces.
    QString replacementNote(const QUuid& id) const;
    // The notes of that kind in the captures folder.
    QStringList replacementNotes() const;

    // A new recording's working movie and the sidecar beside it that lets the next launch finish
    // it, in the recordings folder under a hidden name of their own.
    struct RecordingWork {
        QString movie;
        QString sidecar;
    };
    RecordingWork newRecording() const;
    // The working movie of the recording a sidecar in the recordings folder belongs to.
    static QString recordingMovie(const QString& sidecar);
    // The sidecars of the recordings in the recordings folder.
    QStringList recordingSidecars() const;
    // A new hidden name beside `movie` for its copy with the index moved to the front.
    static QString fastStartCopy(const QString& movie);
    // The copies of that kind in the recordings folder.
    QStringList fastStartCopies() const;

    // The first free path in the captures folder for baseName.ext, stepping over the paths in
    // `taken` (given out in a batch before any exists). The name is only chosen.
    QString freeCapture(const QString& baseName, const QString& ext, const QSet<QString>& taken = {}) const;
    // Moves `file` into the captures folder under the first free name for baseName.ext, never
    // replacing one; the new path, or an empty one when the move failed.
    QString moveInAsCapture(const QString& file, const QString& baseName, const QString& ext) const;
    // Holds the name of a capture made at `takenAt`: "Kivano <that time>.ext", the first free one.
    Expected<QString, SystemError> reserveCapture(const QDateTime& takenAt, const QString& ext) const;
    // Holds the first free name for baseName.ext in the captures folder.
    Expected<QString, SystemError> reserveCapture(const QString& baseName, const QString& ext) const;

    // Creates the folders every capture needs (0700); a folder that cannot be made is logged.
    void createFolders() const;

private:
    QString sidecar(const QString& folder, const QUuid& id, const QString& ext) const;

    QString root_;
};

} // namespace kivano
