#pragma once

#include <QByteArray>
#include <QString>

namespace kivano::UpdateSignature {

// Whether `signature` (64 bytes) is a valid Ed25519 signature of the whole file at `path` under
// `publicKey`, the Base64 text of the running copy's bundle information. The file is mapped, not
// read into memory; a key that is not strict Base64 of 32 bytes, an unreadable or empty file, or
// a file that is not regular fails the check. Safe off the GUI thread.
bool verifyFile(const QString& path, const QByteArray& signature, const QString& publicKey);

} // namespace kivano::UpdateSignature
