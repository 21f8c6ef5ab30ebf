// The update manifest. Any body: its lines hold no line break and no zero
// byte; a file line whose names are accepted can only point inside the
// installation folder; the signature check never takes a manifest that was
// changed after signing, and a signed manifest written out and read back
// verifies.
#include "common/update/FileLine.h"
#include "common/update/ManifestLines.h"
#include "common/update/UpdateSignature.h"
#include "common/update/UpdateTrust.h"
#include "fuzz/FuzzCheck.h"

#include <QDir>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

const UpdateSignature::KeyPair &keys()
{
    static const UpdateSignature::KeyPair pair = UpdateSignature::makeKeyPair();
    return pair;
}

void checkFileLine(const QByteArray &text)
{
    const FileLine line = FileLine::read(text);
    if (!line.namesAcceptable())
        return;
    const QString appDir = u"/opt/brastovel/"_s;
    const QString target = line.targetDir(appDir);
    const QString clean = QDir::cleanPath(target);
    check(clean == QDir::cleanPath(appDir) || clean.startsWith(appDir));
    check(!line.archiveName().contains(u'/') && line.archiveName() != u".."_s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = SplitManifestLines(body);
    qsizetype total = 0;
    for (const QByteArray &line : lines) {
        check(!line.contains('\r') && !line.contains('\n') && !line.contains('\0'));
        total += line.size();
    }
    check(total <= body.size());
    for (qsizetype i = 1; i < lines.size(); ++i)
        checkFileLine(lines[i]);

    if (lines.isEmpty())
        return 0;
    // The release fields: what is read is what the format allows.
    if (const auto release = UpdateTrust::Release::read(lines.first())) {
        check(!release->product.isEmpty() && !release->platform.isEmpty());
        check(release->sequence >= 0 && release->expires.isValid());
        check(!release->keys
              || (release->keys->threshold >= 1 && release->keys->threshold <= release->keys->keys.size()));
    }
    const QByteArray publicKeyHex = keys().publicKey.toHex();
    // A body nobody signed: a match would be a forged signature.
    check(!UpdateSignature::verify(lines, publicKeyHex));

    const QList<QByteArray> signedLines = UpdateSignature::sign(lines, {keys().secretKey});
    QByteArray written;
    for (const QByteArray &line : signedLines)
        written += line + "\r\n";
    const QList<QByteArray> readBack = SplitManifestLines(written);
    check(readBack == signedLines);
    check(UpdateSignature::verify(readBack, publicKeyHex));

    // One byte changed in any line but the signature's field breaks it.
    QList<QByteArray> changed = readBack;
    const qsizetype lineAt = qsizetype(data[0]) % changed.size();
    QByteArray &target = changed[lineAt];
    if (lineAt > 0 && !target.isEmpty()) {
        target[qsizetype(data[size - 1]) % target.size()] ^= 0x01;
        check(!UpdateSignature::verify(changed, publicKeyHex));
    }
    return 0;
}
