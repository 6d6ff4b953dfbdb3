/*
 * Compares UpdateSignature::verifyFile with two independent judges of Ed25519 signatures, the
 * OpenSSL library and the openssl command. Keys are generated afresh in each test, the bytes are
 * signed with them, and the verifier gets a file path, the raw signature and the public key as
 * base64. The last test covers keys, signatures and files that are malformed or missing, which
 * must give a plain false.
 */
#include "platform/update/UpdateSignature.h"
#include "support/TempHome.h"
#include "support/UpdateFixtures.h"
#include "support/XSession.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Truncating lets a test reuse one path for several contents. The file is closed on return, so the
// data is complete on disk when a verifier opens it.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// OpenSSL 3's one-shot Ed25519 verdict on the same bytes.
bool opensslVerifies(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    // This is null if the key bytes have the wrong length; the check of key below then stops
    // before any use of it, and both free calls accept null.
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                size_t(publicKey.size()));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest passed to the init call must be null and the
    // whole message goes in with one call. Only 1 means a match: a mismatch or an error gives 0 or
    // a negative number, and neither may be read as true.
    const bool valid = key && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
            == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

} // namespace

TEST(UpdateSignature, AgreesWithOpenSslOnEveryVerdict)
{
    TempHome home;
    const SigningKeys keys = SigningKeys::generate();
    const SigningKeys other = SigningKeys::generate();
    const QByteArray data = appFolderArchive("ai.tamberlin.kivano", "41").gzipped();
    QByteArray flipped = data;
    // Byte 7 belongs to the time field of the gzip header, so the archive would still unpack to
    // the same content. The signature covers the file's bytes, not what they unpack to.
    flipped[7] = char(flipped[7] ^ 0x80);
    QByteArray badSignature = keys.sign(data);
    badSignature[0] = char(badSignature[0] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray signature;
        bool valid;
    };
    const Case cases[] = {
        {"signed by the key", data, keys.sign(data), true},
        {"signed by another key", data, other.sign(data), false},
        {"one bit of the file changed", flipped, keys.sign(data), false},
        {"one bit of the signature changed", data, badSignature, false},
        {"a byte more", data + "x", keys.sign(data), false},
    };
    const QString path = home.path() + "/archive.tar.gz";
    for (const Case& c : cases) {
        writeFile(path, c.file);
        // Both verifiers are held to the expected verdict rather than to each other, so a failure
        // shows which one is off, and the two cannot agree on a wrong answer.
        EXPECT_EQ(UpdateSignature::verifyFile(path, c.signature, keys.publicBase64()), c.valid) << c.name;
        EXPECT_EQ(opensslVerifies(c.file, c.signature, keys.publicKey), c.valid) << c.name;
    }
}

TEST(UpdateSignature, TheOpenSslToolAcceptsWhatWeAccept)
{
    TempHome home;
    const SigningKeys keys = SigningKeys::generate();
    const QByteArray data = appFolderArchive("ai.tamberlin.kivano", "41").gzipped();
    writeFile(home.path() + "/archive.tar.gz", data);
    writeFile(home.path() + "/archive.sig", keys.sign(data));
    // The public key as SubjectPublicKeyInfo: the fixed Ed25519 prefix, then the 32 bytes.
    writeFile(home.path() + "/key.der", QByteArray::fromHex("302a300506032b6570032100") + keys.publicKey);
    // Our own verdict comes first: the tool's exit code then speaks about a file that is known to
    // be accepted here.
    ASSERT_TRUE(UpdateSignature::verifyFile(home.path() + "/archive.tar.gz", keys.sign(data), keys.publicBase64()));
    ASSERT_TRUE(requireTool("openssl"));
    QProcess openssl;
    openssl.setWorkingDirectory(home.path());
    // -rawin passes the archive as the message itself instead of as a ready digest, which Ed25519
    // needs. The bare file names resolve against the working directory set above.
    openssl.start("openssl", {"pkeyutl", "-verify", "-pubin", "-inkey", "key.der", "-keyform", "DER", "-rawin",
                              "-in", "archive.tar.gz", "-sigfile", "archive.sig"});
    ASSERT_TRUE(openssl.waitForFinished(30'000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
}

TEST(UpdateSignature, RefusesWhatCannotBeChecked)
{
    TempHome home;
    const SigningKeys keys = SigningKeys::generate();
    const QString path = home.path() + "/archive.tar.gz";
    writeFile(path, "data");
    const QByteArray signature = keys.sign("data");
    // The unchanged inputs pass, so each refusal below comes from the one thing altered in it.
    ASSERT_TRUE(UpdateSignature::verifyFile(path, signature, keys.publicBase64()));
    // The base64 must be exact. In padded form 32 bytes take 44 characters, the last of them "=",
    // so a lenient decoder would ignore the newline here, or the missing padding on the next line,
    // and still find the whole key.
    EXPECT_FALSE(UpdateSignature::verifyFile(path, signature, keys.publicBase64() + "\n"));
    EXPECT_FALSE(UpdateSignature::verifyFile(path, signature, keys.publicBase64().chopped(1)));
    // Correct base64, but of 31 bytes where an Ed25519 key has 32; the next check likewise cuts
    // the 64-byte signature to 63.
    EXPECT_FALSE(UpdateSignature::verifyFile(path, signature, QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    EXPECT_FALSE(UpdateSignature::verifyFile(path, signature.left(63), keys.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verifyFile(home.path() + "/missing", signature, keys.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verifyFile(home.path(), signature, keys.publicBase64())) << "a folder";
    // The signature over no bytes is genuine, so the refusal comes from the file being empty and
    // not from the signature check.
    writeFile(path, "");
    EXPECT_FALSE(UpdateSignature::verifyFile(path, keys.sign(""), keys.publicBase64())) << "an empty archive";
}
