/*
 * Runs the updater's GETs on one network manager. The state of each GET sits in a Transfer shared
 * by the handlers connected to its reply: redirects and announced sizes are judged first, body
 * chunks go through take, and the finished handler classifies the end, settles the file or data,
 * then calls the completion. A handler that stops a transfer records its reason before it aborts
 * the reply, because aborting leads to the finished handler. Begin a new transfer only after the
 * previous one has ended, since reply_ tracks a single reply.
 */
#include "platform/update/UpdateFetch.h"

#include "core/install/UpdateFeed.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SafeFile.h"
#include "platform/http/PrivateHttp.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstring>

namespace kivano {

// State of one GET, kept alive by the handlers that capture it. Without a file the body gathers in
// data; with one, data stays empty.
struct UpdateFetch::Transfer {
    qint64 maxBytes = 0;
    // For a download: the exact length, and the file the body goes into.
    std::optional<qint64> exactLength;
    std::unique_ptr<AtomicFile> file;
    QByteArray data;
    qint64 received = 0;
    Result result;
    Completion done;

    bool fail(Failure failure, QString detail)
    {
        // The first reason stands: a later failure, such as a short body after a disk error, does
        // not overwrite it.
        if (!result.failure) {
            result.failure = failure;
            result.detail = std::move(detail);
        }
        return false;
    }

    bool take(const QByteArray& chunk)
    {
        // Counted before storing, so the chunk that crosses the limit is dropped whole: with
        // maxBytes 100 and 90 received, a chunk of 20 makes 110 and fails while 90 bytes stay
        // stored.
        received += chunk.size();
        if (received > maxBytes)
            return fail(Failure::tooLarge, QStringLiteral("more than %1 bytes").arg(maxBytes));
        if (!file) {
            data += chunk;
            return true;
        }
        if (!file->write(chunk))
            return fail(Failure::disk, QString::fromLocal8Bit(std::strerror(file->error())));
        return true;
    }

    void finish()
    {
        if (!result.failure && exactLength && received != *exactLength)
            fail(Failure::tooShort, QStringLiteral("%1 of %2 bytes").arg(received).arg(*exactLength));
        // Committed only when nothing failed and the length matched, and before the completion
        // runs, so the completion finds the file in place.
        if (!result.failure && file && !file->commit(AtomicFile::Placement::replace))
            fail(Failure::disk, QString::fromLocal8Bit(std::strerror(file->error())));
        file.reset();
        // A failed transfer hands over no partial body.
        if (!result.failure)
            result.data = std::move(data);
    }
};

namespace {

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request = PrivateHttp::request(url);
    // Every hop is checked against the feed's rule before it is taken.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Qt ends a longer chain with an error, which is reported as a network failure.
    request.setMaximumRedirectsAllowed(5);
    return request;
}

} // namespace

UpdateFetch::UpdateFetch(QObject* parent) : QObject(parent)
{
    PrivateHttp::prepare(manager_);
}

UpdateFetch::~UpdateFetch()
{
    // Nobody is left to hear how it ended.
    if (reply_) {
        // Removes the finished handler, the one connected with this as its receiver, so the abort
        // below cannot call a completion whose owner may be going away.
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
    }
}

void UpdateFetch::fetch(const QUrl& url, qint64 maxBytes, Completion done)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->maxBytes = maxBytes;
    transfer->done = std::move(done);
    start(url, transfer);
    if (reply_)
        PrivateHttp::abortAfter(reply_, feedTimeoutMs);
}

void UpdateFetch::download(const QUrl& url, qint64 length, const QString& path, Completion done)
{
    auto transfer = std::make_shared<Transfer>();
    // The limit and the exact length are the same number: one byte more fails as tooLarge in take,
    // one byte less as tooShort in finish.
    transfer->maxBytes = length;
    transfer->exactLength = length;
    transfer->done = std::move(done);
    transfer->file = std::make_unique<AtomicFile>(path, SafeFile::kPrivateFile);
    if (!transfer->file->open()) {
        transfer->fail(Failure::disk, QString::fromLocal8Bit(std::strerror(transfer->file->error())));
        // Queued, so that the completion runs after download has returned here too; it is dropped
        // if this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [transfer] { transfer->done(transfer->result); }, Qt::QueuedConnection);
        return;
    }
    start(url, transfer);
    if (reply_)
        reply_->setReadBufferSize(1024 * 1024);
}

void UpdateFetch::start(const QUrl& url, std::shared_ptr<Transfer> transfer)
{
    QNetworkRequest request = makeRequest(url);
    // This limit restarts whenever bytes move, so a slow but steady archive may take as long as it
    // needs.
    if (transfer->exactLength)
        request.setTransferTimeout(stallTimeoutMs);
    QNetworkReply* reply = manager_.get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::redirected, reply, [reply, transfer](const QUrl& target) {
        if (UpdateFeed::isAllowed(target)) {
            // Under the user-verified policy Qt follows the redirect only once this signal is
            // emitted.
            emit reply->redirectAllowed();
            return;
        }
        transfer->fail(Failure::refusedRedirect, target.toString());
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer] {
        // A missing length reads as 0 and passes; take still enforces the limit on the bytes that
        // arrive.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > transfer->maxBytes) {
            transfer->fail(Failure::tooLarge, QStringLiteral("announced %1 bytes").arg(announced));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        if (!transfer->take(reply->readAll()))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, transfer] {
        if (!transfer->result.failure) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A cancellation with no reason recorded comes from a time limit, since the handlers
            // above set theirs before aborting.
            if (reply->error() == QNetworkReply::OperationCanceledError)
                transfer->fail(Failure::aborted, reply->errorString());
            else if (reply->error() != QNetworkReply::NoError)
                transfer->fail(Failure::network, reply->errorString());
            else if (status < 200 || status > 299)
                transfer->fail(Failure::status, QStringLiteral("HTTP %1").arg(status));
            else
                transfer->take(reply->readAll());
        }
        transfer->finish();
        reply->deleteLater();
        // Freed before the completion runs, because the completion may start the next transfer at
        // once, as Updater does between feed and archive.
        if (reply_ == reply)
            reply_.clear();
        transfer->done(transfer->result);
    });
}

} // namespace kivano
