#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkReply;

namespace kivano {

// The updater's HTTP GETs: the feed into memory, an archive onto the disk. They leave no trace
// (no cookies, no cache, no stored credentials), follow a redirect only to an address the feed's
// rule allows, and stop as soon as the body passes the size they were given. One at a time; the
// completion runs once, later, on the GUI thread.
class UpdateFetch : public QObject {
    Q_OBJECT
public:
    // `aborted`: the feed's time ran out or the archive stalled.
    enum class Failure { network, refusedRedirect, status, tooLarge, tooShort, disk, aborted };
    struct Result {
        std::optional<Failure> failure;
        // The body, for a fetch into memory.
        QByteArray data;
        // What went wrong, for the log.
        QString detail;
    };
    using Completion = std::function<void(const Result&)>;

    // The feed gives up after this long in all; an archive once it stalls this long.
    static constexpr int feedTimeoutMs = 30'000;
    static constexpr int stallTimeoutMs = 60'000;

    explicit UpdateFetch(QObject* parent = nullptr);
    ~UpdateFetch() override;

    void fetch(const QUrl& url, qint64 maxBytes, Completion done);
    // The file at `path` holds exactly the `length` bytes of the body once `done` reports no
    // failure; it is written through the checked writer and is absent otherwise.
    void download(const QUrl& url, qint64 length, const QString& path, Completion done);

private:
    struct Transfer;
    void start(const QUrl& url, std::shared_ptr<Transfer> transfer);

    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
};

} // namespace kivano
