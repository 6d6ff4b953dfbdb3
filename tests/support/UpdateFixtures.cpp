/*
 * Makes the pieces of an app update without outside tools: signing keys, tar archives, an app
 * folder on disk and an HTTP server to deliver them. An archive grows in memory as members are
 * appended, and compressing it works on a copy, so the builder stays usable. The archive and the
 * folder on disk share one JSON writer, which keeps their information alike in form. The server
 * answers from a map read at request time, so a test can change answers between requests; it needs
 * a running event loop.
 */
#include "support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <cstring>
#include <sodium.h>
#include <zlib.h>

namespace kivano::test {

SigningKeys SigningKeys::generate()
{
    // A repeated call returns 1, which is fine; only a negative result means failure.
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    SigningKeys keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QByteArray SigningKeys::sign(const QByteArray& data) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output may be null because an Ed25519 signature has a fixed size.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

namespace {

// Writes width - 1 octal digits, padded with zeros, and a closing NUL: mode 0755 in a field of 8
// becomes "0000755".
void octal(char* field, int width, qint64 value)
{
    std::snprintf(field, size_t(width), "%0*llo", width - 1, static_cast<unsigned long long>(value));
}

} // namespace

// Appends one ustar header block and the data. The name is stored as given, with no check or
// normalising, and names and links are cut at 100 bytes, the size of their fields.
void TarBuilder::member(const QString& name, char type, int mode, const QByteArray& data, const QString& link)
{
    char header[512] = {};
    const QByteArray rawName = name.toUtf8();
    const QByteArray rawLink = link.toUtf8();
    std::memcpy(header, rawName.constData(), size_t(std::min<qsizetype>(rawName.size(), 100)));
    octal(header + 100, 8, mode);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, data.size());
    // A fixed modification time keeps equal members byte for byte equal between runs.
    octal(header + 136, 12, 1700000000);
    header[156] = type;
    std::memcpy(header + 157, rawLink.constData(), size_t(std::min<qsizetype>(rawLink.size(), 100)));
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum is defined over the header with its own field filled with spaces, so this must
    // come after every other field is set and before the sum.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    // The unsigned loop variable makes UTF-8 bytes above 127 count as positive values.
    for (unsigned char c : header)
        sum += c;
    // Six digits and a NUL leave the eighth byte as the space set before, the usual form of this
    // field.
    std::snprintf(header + 148, 8, "%06o", sum);
    tar_.append(header, 512);
    tar_.append(data);
    // Data is padded to whole 512-byte blocks: 700 bytes get 324 zeros, and 512 or 0 bytes get
    // none.
    tar_.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
}

TarBuilder& TarBuilder::folder(const QString& name)
{
    // A folder's name ends in a slash by tar custom, so one is added where it lacks.
    member(name.endsWith('/') ? name : name + '/', '5', 0755, {});
    return *this;
}

TarBuilder& TarBuilder::file(const QString& name, const QByteArray& data, int mode)
{
    member(name, '0', mode, data);
    return *this;
}

TarBuilder& TarBuilder::symlink(const QString& name, const QString& target)
{
    member(name, '2', 0777, {}, target);
    return *this;
}

TarBuilder& TarBuilder::fifo(const QString& name)
{
    member(name, '6', 0644, {});
    return *this;
}

QByteArray TarBuilder::gzipped() const
{
    // Two zero blocks mark the end of a tar archive. They go on a copy, so members can still be
    // added later.
    const QByteArray whole = tar_ + QByteArray(1024, '\0');
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, a single deflate call with Z_FINISH can take in everything;
    // the buffer is then cut to the bytes written.
    QByteArray out(int(deflateBound(&stream, uLong(whole.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(whole.constData()));
    stream.avail_in = uInt(whole.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

namespace {

QByteArray infoJson(const QString& identifier, const QString& build)
{
    return QJsonDocument(QJsonObject{{"CFBundleIdentifier", identifier},
                                     {"CFBundleName", "Kivano"},
                                     {"CFBundleVersion", build},
                                     {"CFBundleShortVersionString", "1." + build}})
        .toJson();
}

} // namespace

TarBuilder appFolderArchive(const QString& identifier, const QString& build, const QByteArray& program)
{
    TarBuilder tar;
    tar.folder("./").file("./Info.json", infoJson(identifier, build)).folder("./bin").file("./bin/kivano", program, 0755);
    // The link target is relative to ./lib, and the link may precede the file it points to.
    tar.folder("./lib").symlink("./lib/libkivano.so", "libkivano.so.1").file("./lib/libkivano.so.1", "lib");
    return tar;
}

// Existing files are overwritten. Unlike the archive, this folder gets no lib part.
void writeAppFolder(const QString& folder, const QString& identifier, const QString& build, const QByteArray& program)
{
    QDir().mkpath(folder + "/bin");
    QFile info(folder + "/Info.json");
    info.open(QIODevice::WriteOnly);
    info.write(infoJson(identifier, build));
    QFile file(folder + "/bin/kivano");
    file.open(QIODevice::WriteOnly);
    file.write(program);
}

LoopbackFiles::LoopbackFiles()
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces, so the bytes are kept on the socket until the
                // blank line that ends the head has come.
                QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                socket->setProperty("buffer", buffer);
                if (!buffer.contains("\r\n\r\n"))
                    return;
                // The path is the second word of the request line: "GET /a HTTP/1.1" gives "/a". A
                // query string stays part of it.
                const QString path = QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
                requested.append(path);
                const Answer answer = answers.value(path, Answer{404, {}, {}});
                QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fixed\r\n";
                for (const QByteArray& header : answer.headers)
                    response += header + "\r\n";
                response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
                socket->write(response + answer.body);
                // Qt closes the connection only after the pending bytes are written.
                socket->disconnectFromHost();
            });
        }
    });
}

QString LoopbackFiles::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

} // namespace kivano::test
