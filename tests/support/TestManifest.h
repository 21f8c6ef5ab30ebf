#pragma once

#include <QByteArray>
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

QByteArray sha256Hex(const QByteArray &data);

} // namespace TestManifest
