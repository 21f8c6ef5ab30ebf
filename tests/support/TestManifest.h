#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

// Signs manifests the way doc/update-format.md describes, written apart from
// the updater's own code so the tests check it against the document.
namespace TestManifest {

// The development secret key committed under tools/dev-keys.
QByteArray devSecretKey();
// Its public key as hex, the value of UpdatePublicKey that accepts what the
// tests sign (whatever key the build has built in).
QByteArray devPublicKeyHex();

// lines[0] is the version line without a signature ("1.0.1.3,"); returns the
// manifest body, lines joined by CR LF, with the signature as field 2.
QByteArray sign(const QList<QByteArray> &lines, const QByteArray &secretKey = devSecretKey());
// The same with one signature by each key, separated by blanks.
QByteArray signWith(const QList<QByteArray> &lines, const QList<QByteArray> &secretKeys);

// The platform this build takes updates for.
QByteArray platform();
// A version line with the fields every accepted manifest carries, for this
// product and platform unless told otherwise: "1.0.1.3,product=...,".
QByteArray release(const QByteArray &version, qint64 sequence = 1,
                   const QDateTime &expires = QDateTime::currentDateTimeUtc().addDays(30),
                   const QByteArray &product = "brastovel", const QByteArray &platform = TestManifest::platform());
// A field with a key list: "keys=K:HEX HEX,".
QByteArray keysField(int threshold, const QList<QByteArray> &secretKeys);
QByteArray publicKeyHex(const QByteArray &secretKey);
QByteArray newSecretKey();

QByteArray sha256Hex(const QByteArray &data);

} // namespace TestManifest
