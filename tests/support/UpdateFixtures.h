#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace kivano::test {

// An Ed25519 key pair made for one test.
struct SigningKeys {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes

    static SigningKeys generate();
    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
    // The detached signature of `data`.
    QByteArray sign(const QByteArray& data) const;
};

// A tar archive written member by member, so a test can put in what no honest tool would: names
// with "..", links out of the folder, FIFOs.
class TarBuilder {
public:
    TarBuilder& folder(const QString& name);
    TarBuilder& file(const QString& name, const QByteArray& data, int mode = 0644);
    TarBuilder& symlink(const QString& name, const QString& target);
    TarBuilder& fifo(const QString& name);
    // The members so far, gzip-compressed.
    QByteArray gzipped() const;

private:
    void member(const QString& name, char type, int mode, const QByteArray& data, const QString& link = {});
    QByteArray tar_;
};

// The members of a small app folder: its information and a program file.
TarBuilder appFolderArchive(const QString& identifier, const QString& build, const QByteArray& program = "new");

// Writes a small app folder at `folder`.
void writeAppFolder(const QString& folder, const QString& identifier, const QString& build,
                    const QByteArray& program = "old");

// A web server on 127.0.0.1 at a port the system picks, serving fixed answers by path; it keeps
// the paths asked for. An unknown path answers 404.
class LoopbackFiles : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QByteArray> headers;
    };

    LoopbackFiles();
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const;

    QMap<QString, Answer> answers;
    QStringList requested;

private:
    QTcpServer server_;
};

} // namespace kivano::test
