#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// Salted password hashes (libsodium's crypto_pwhash_str); passwords are the
// code page 949 bytes the client sends.
namespace PasswordHash {

QString make(const QByteArray &password);
bool verify(const QString &hash, const QByteArray &password);

} // namespace PasswordHash

} // namespace devserver
