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

// At most this many signatures in the second field, and keys in a key list.
constexpr int maxSignatures = 16;

// The keys among publicKeys (raw bytes) that made one of the signatures in the
// version line's second field: one or more signatures of 128 hex digits,
// separated by a blank. Anything malformed has no signer.
QList<QByteArray> signers(const QList<QByteArray> &lines, const QList<QByteArray> &publicKeys);

// True when publicKeyHex made one of the manifest's signatures.
bool verify(const QList<QByteArray> &lines, const QByteArray &publicKeyHex);

// Returns the manifest with its version line carrying one signature by each
// secret key as its second field (any second field present is replaced).
QList<QByteArray> sign(const QList<QByteArray> &lines, const QList<QByteArray> &secretKeys);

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
