/*
 * Builds and signs update manifests with libsodium, and makes the keys and hashes that go with
 * them. Keys travel as raw secret-key bytes, and the public half is derived from them on demand.
 * Failures are not thrown: an unreadable file or a key of the wrong size becomes an empty array,
 * which the next function in the chain also answers with an empty array.
 */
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
    // Trimming first drops the final newline, so last() is the last line with text; lines above it
    // are ignored. The key is stored there as hex.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QByteArray::fromHex(lines.last().trimmed());
}

QByteArray devPublicKeyHex()
{
    return publicKeyHex(devSecretKey());
}

QByteArray sign(const QList<QByteArray> &lines, const QByteArray &secretKey)
{
    return signWith(lines, {secretKey});
}

QByteArray signWith(const QList<QByteArray> &lines, const QList<QByteArray> &secretKeys)
{
    // sodium_init() returns 1 when the library is already set up, so calling it in each function
    // is harmless; only a negative value is a failure.
    if (sodium_init() < 0 || lines.isEmpty())
        return {};
    // The signed text differs from the returned body: it has a leading context line, LF endings
    // with one after the last line, and no signature field. A verifier has to rebuild exactly
    // these bytes.
    const QByteArray message = "Tarnwick manifest v1\n" + lines.join('\n') + '\n';
    QList<QByteArray> signatures;
    for (const QByteArray &secretKey : secretKeys) {
        // One key of the wrong size voids the whole result, so no manifest comes back with fewer
        // signatures than keys.
        if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
            return {};
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        signatures.append(QByteArray(reinterpret_cast<const char *>(signature), crypto_sign_BYTES).toHex());
    }
    QList<QByteArray> signedLines = lines;
    const qsizetype comma = signedLines[0].indexOf(',');
    signedLines[0].insert(comma + 1, signatures.join(' ') + ',');
    return signedLines.join("\r\n") + "\r\n";
}

QByteArray platform()
{
    return QByteArrayLiteral(BRASTOVEL_TEST_UPDATE_PLATFORM);
}

QByteArray release(const QByteArray &version, qint64 sequence, const QDateTime &expires, const QByteArray &product,
                   const QByteArray &platform)
{
    // The time is converted to UTC first because the Z in the format is literal text. The trailing
    // comma lets further fields, such as keysField(), be appended directly.
    return version + ",product=" + product + ",platform=" + platform + ",sequence=" + QByteArray::number(sequence)
           + ",expires=" + expires.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() + ',';
}

QByteArray keysField(int threshold, const QList<QByteArray> &secretKeys)
{
    QList<QByteArray> keys;
    for (const QByteArray &secretKey : secretKeys)
        keys.append(publicKeyHex(secretKey));
    // The threshold is written as given and not compared with the number of keys, so a test can
    // also build a list that cannot be satisfied.
    return "keys=" + QByteArray::number(threshold) + ':' + keys.join(' ') + ',';
}

QByteArray publicKeyHex(const QByteArray &secretKey)
{
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(publicKey, reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QByteArray(reinterpret_cast<const char *>(publicKey), crypto_sign_PUBLICKEYBYTES).toHex();
}

QByteArray newSecretKey()
{
    if (sodium_init() < 0)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // Only the secret key is returned; libsodium keeps the public key inside it, and
    // publicKeyHex() gets it back from there.
    crypto_sign_keypair(publicKey, secretKey);
    return QByteArray(reinterpret_cast<const char *>(secretKey), crypto_sign_SECRETKEYBYTES);
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace TestManifest
