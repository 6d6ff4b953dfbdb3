#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QMimeData;

namespace kivano {

class CaptureStore;
class ItemActions;

// Decides whether a drag brings something the program can take as an image, and turns a drop
// on a card, the stack footer or the history window into new captures tagged "파일". Drags that
// begin inside the program are never taken. GUI thread only.
namespace ImageDrop {

enum class Payload {
    // Local files, at least one of the first 20 an image of an accepted format.
    files,
    // A file the source writes for us on drop (X direct save), whose name says image or nothing.
    promise,
    // Encoded image data of a type Qt reads.
    imageData,
};

// Files examined when a drag enters; the rest come along once one of these is an image.
constexpr int kProbedFiles = 20;
// How long a promise drop waits for its files.
constexpr int kPromiseDeadlineMs = 60'000;

// What the drag carries; none when it cannot be taken. `proposedName` is the file name a direct
// save source offers, when it offers one.
std::optional<Payload> payload(const QMimeData& offer, bool fromInside,
                               const std::optional<QString>& proposedName = std::nullopt);

// Takes a drop classified as `payload`: imports the files, stores the image data, or asks the
// direct save source for its file. True when the drop was taken, failures included (they are
// reported); false when there was nothing to take.
bool accept(const QMimeData& offer, Payload payload, ItemActions& actions, CaptureStore& store);

} // namespace ImageDrop

// The files of one promise drop, collected in their own folder until every awaited delivery came
// in or the deadline passed, then imported once; the folder goes afterwards.
class PromiseDrop : public QObject {
    Q_OBJECT
public:
    // `total` promises were dropped, `taken` of them asked for `expected` files into `folder`.
    PromiseDrop(ItemActions& actions, QString folder, int total, int taken, int expected, int deadlineMs,
                QObject* parent = nullptr);

    void delivered(const QString& path);
    void failed();
    bool isFinished() const { return finished_; }
    const QString& folder() const { return folder_; }

signals:
    void finishedImporting();

private:
    void settleOne();
    void finish();

    ItemActions& actions_;
    QString folder_;
    int total_;
    int taken_;
    int expected_;
    QList<QUrl> received_;
    int failed_ = 0;
    bool finished_ = false;
};

} // namespace kivano
