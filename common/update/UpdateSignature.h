#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Ed25519 signatures over update manifests (see doc/update-format.md for the
// exact bytes signed). Keys and signatures travel as hex text.
namespace UpdateSignature {

constexpr int publicKeyBytes = 32;
constexpr int secretKeyBytes = 64;
constexpr int signatureBytes = 64;

// The bytes a manifest's signature covers: a fixed header, then every line
// followed by LF, the version line without its second (signature) field.
QByteArray signedMessage(const QList<QByteArray> &lines);

// True when the version line's second field is a valid signature of the
// manifest by publicKeyHex. Anything malformed is simply not authentic.
bool verify(const QList<QByteArray> &lines, const QByteArray &publicKeyHex);

// Returns the manifest with its version line carrying the signature as its
// second field (any second field present is replaced).
QList<QByteArray> sign(const QList<QByteArray> &lines, const QByteArray &secretKey);

// Decodes exactly `bytes` bytes of hex, or nothing.
std::optional<QByteArray> decodeHex(const QByteArray &hex, int bytes);

struct KeyPair
{
    QByteArray publicKey; // raw bytes
    QByteArray secretKey; // raw bytes
};
KeyPair makeKeyPair();
QByteArray publicKeyOf(const QByteArray &secretKey);

// Reads a secret key file: '#' comment lines and one line of hex; throws
// std::runtime_error when the file cannot be read or holds no valid key.
QByteArray readSecretKeyFile(const QString &path);
// Writes a secret key file readable by its owner only; throws on failure.
void writeSecretKeyFile(const QString &path, const QByteArray &secretKey);

} // namespace UpdateSignature
