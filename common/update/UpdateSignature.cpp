/*
 * Signs manifests and finds out which keys signed them, with Ed25519 from libsodium. sign and
 * signers both take their bytes from signedMessage, which leaves the signature field out, so
 * signatures can be placed in the version line without changing what they cover. Keys are raw
 * bytes inside and hex in files and in verify, with decodeHex as the strict way in. The functions
 * that use libsodium call initSodium first.
 */
#include "common/update/UpdateSignature.h"

#include "common/Fields.h"

#include <QFile>
#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace UpdateSignature {
namespace {

// These bytes open each signed message, so changing them makes existing signatures fail.
const QByteArray messageHeader = QByteArrayLiteral("Tarnwick manifest v1\n");

void initSodium()
{
    // Repeated calls are fine: once initialised, sodium_init returns 1.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

// The version line without its second field: "1.0.1.3,SIG,rest" -> "1.0.1.3,rest".
QByteArray versionLineUnsigned(const QByteArray &line)
{
    const qsizetype first = line.indexOf(',');
    const qsizetype second = first < 0 ? -1 : line.indexOf(',', first + 1);
    if (second < 0)
        return line;
    return line.left(first + 1) + line.mid(second + 1);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QByteArray signedMessage(const QList<QByteArray> &lines)
{
    QByteArray message = messageHeader;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        message += i == 0 ? versionLineUnsigned(lines[i]) : lines[i];
        message += '\n';
    }
    return message;
}

std::optional<QByteArray> decodeHex(const QByteArray &hex, int bytes)
{
    if (hex.size() != 2 * bytes)
        return std::nullopt;
    // Each digit is checked because QByteArray::fromHex skips invalid characters instead of
    // failing.
    for (const char c : hex) {
        if (!isHexDigit(c))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

QList<QByteArray> signers(const QList<QByteArray> &lines, const QList<QByteArray> &publicKeys)
{
    // A version line with a single comma reads its first field again as field 2.
    if (lines.isEmpty() || lines.first().count(',') < 2)
        return {};
    const QList<QByteArray> words = GetField(lines.first(), 2).split(' ');
    if (words.size() > maxSignatures)
        return {};
    QList<QByteArray> signatures;
    for (const QByteArray &word : words) {
        const auto signature = decodeHex(word, signatureBytes);
        // One malformed word voids the whole field, including the empty word that split yields for
        // a doubled blank.
        if (!signature)
            return {};
        signatures.append(*signature);
    }
    initSodium();
    const QByteArray message = signedMessage(lines);
    QList<QByteArray> found;
    for (const QByteArray &key : publicKeys) {
        // libsodium reads 32 key bytes through a bare pointer, so other sizes are skipped. A key
        // listed twice is reported once, so the result's size counts distinct signers.
        if (key.size() != publicKeyBytes || found.contains(key))
            continue;
        for (const QByteArray &signature : signatures) {
            if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                            reinterpret_cast<const unsigned char *>(message.constData()),
                                            static_cast<unsigned long long>(message.size()),
                                            reinterpret_cast<const unsigned char *>(key.constData()))
                == 0) {
                found.append(key);
                break;
            }
        }
    }
    return found;
}

bool verify(const QList<QByteArray> &lines, const QByteArray &publicKeyHex)
{
    const auto key = decodeHex(publicKeyHex, publicKeyBytes);
    return key && !signers(lines, {*key}).isEmpty();
}

QList<QByteArray> sign(const QList<QByteArray> &lines, const QList<QByteArray> &secretKeys)
{
    // crypto_sign_detached reads 64 bytes from each key whatever the array's length, so sizes are
    // checked before signing starts.
    const bool keysSound = std::all_of(secretKeys.begin(), secretKeys.end(),
                                       [](const QByteArray &key) { return key.size() == secretKeyBytes; });
    if (lines.isEmpty() || secretKeys.isEmpty() || secretKeys.size() > maxSignatures || !keysSound)
        throw std::invalid_argument("a manifest needs a version line and one to 16 secret keys of 64 bytes");
    initSodium();
    QByteArray versionLine = versionLineUnsigned(lines[0]);
    if (!versionLine.contains(','))
        versionLine += ',';
    const qsizetype comma = versionLine.indexOf(',');
    // The message is taken from the line as it will be sent, with a stand-in
    // signature field, so the fields after it are dropped no more than once.
    QList<QByteArray> result = lines;
    result[0] = QByteArray(versionLine).insert(comma + 1, ',');
    const QByteArray message = signedMessage(result);
    QList<QByteArray> signatures;
    for (const QByteArray &secretKey : secretKeys) {
        QByteArray signature(signatureBytes, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        signatures.append(signature.toHex());
    }
    // Joined by single blanks, the form signers splits.
    result[0] = versionLine.insert(comma + 1, signatures.join(' ') + ',');
    return result;
}

KeyPair makeKeyPair()
{
    initSodium();
    // Both arrays get their full size first, as libsodium writes into them directly.
    KeyPair pair{QByteArray(publicKeyBytes, '\0'), QByteArray(secretKeyBytes, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QByteArray publicKeyOf(const QByteArray &secretKey)
{
    if (secretKey.size() != secretKeyBytes)
        throw std::invalid_argument("a secret key has 64 bytes");
    initSodium();
    QByteArray key(publicKeyBytes, '\0');
    // A libsodium secret key is the seed followed by the public key, so the key is copied out, not
    // computed.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(key.data()),
                                 reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return key;
}

QByteArray readSecretKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the key file " + path.toStdString());
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        // Trimming also removes the CR that splitting at LF leaves in a CR LF file.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (const auto key = decodeHex(line, secretKeyBytes))
            return *key;
        // The first line that is neither blank nor a comment decides; later lines are not tried
        // when it fails to decode.
        break;
    }
    throw std::runtime_error("no Ed25519 secret key in " + path.toStdString());
}

void writeSecretKeyFile(const QString &path, const QByteArray &secretKey)
{
    // NewOnly makes the open fail when path already exists, so an earlier key is not overwritten.
    QFile file(path);
    // Created readable by its owner only, never present with wider rights.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write("# Ed25519 secret key of the update publisher. Keep it private.\n" + secretKey.toHex() + '\n')
               < 0) {
        throw std::runtime_error("cannot write the key file " + path.toStdString());
    }
}

} // namespace UpdateSignature
