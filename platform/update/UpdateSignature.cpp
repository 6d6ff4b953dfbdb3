/*
 * Checks a file against a detached Ed25519 signature with libsodium. The signature's length and
 * the key are checked before the file is opened, and whatever goes wrong gives the same false,
 * with no reason attached.
 */
#include "platform/update/UpdateSignature.h"

#include "platform/files/RegularFile.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivano::UpdateSignature {

namespace {

bool sodiumReady()
{
    // Runs once even with several threads calling; sodium_init returns 1 when the library was
    // already set up, hence the test for not negative.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key's 32 bytes; strict: no blanks, no other alphabet, no missing padding.
bool decodeKey(const QString& text, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES])
{
    const QByteArray latin = text.toLatin1();
    size_t length = 0;
    const char* end = nullptr;
    // Decoding stops at the first foreign character, so end must reach the end of the text. 32
    // bytes take 44 characters including one "="; 43 without it fail.
    return sodium_base642bin(key, sizeof key, latin.constData(), size_t(latin.size()), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL)
               == 0
        && length == sizeof key && end == latin.constData() + latin.size();
}

} // namespace

bool verifyFile(const QString& path, const QByteArray& signature, const QString& publicKey)
{
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!sodiumReady() || signature.size() != crypto_sign_BYTES || !decodeKey(publicKey, key))
        return false;
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const size_t size = size_t(info.st_size);
    // The mapping stays valid after the descriptor is closed.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return false;
    ::madvise(data, size, MADV_SEQUENTIAL);
    const bool valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                   static_cast<const unsigned char*>(data), size, key)
        == 0;
    ::munmap(data, size);
    return valid;
}

} // namespace kivano::UpdateSignature
