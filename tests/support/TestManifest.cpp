#include "tests/support/TestManifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <sodium.h>

namespace TestManifest {

QByteArray devSecretKey()
{
    QFile file(QStringLiteral(BRASTOVEL_SOURCE_DIR "/tools/dev-keys/tarnwick-dev-signing.key"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QByteArray::fromHex(lines.last().trimmed());
}

QByteArray devPublicKeyHex()
{
    const QByteArray secretKey = devSecretKey();
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(publicKey, reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QByteArray(reinterpret_cast<const char *>(publicKey), crypto_sign_PUBLICKEYBYTES).toHex();
}

QByteArray sign(const QList<QByteArray> &lines, const QByteArray &secretKey)
{
    if (sodium_init() < 0 || lines.isEmpty() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    const QByteArray message = "Tarnwick manifest v1\n" + lines.join('\n') + '\n';
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    QList<QByteArray> signedLines = lines;
    const qsizetype comma = signedLines[0].indexOf(',');
    signedLines[0].insert(comma + 1,
                          QByteArray(reinterpret_cast<const char *>(signature), crypto_sign_BYTES).toHex() + ',');
    return signedLines.join("\r\n") + "\r\n";
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace TestManifest
