#include "tools/tarnwick-publish/ManifestBuilder.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/Version.h"
#include "common/update/FileLine.h"
#include "common/update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void refuse(const QString &reason)
{
    throw std::invalid_argument(reason.toStdString());
}

// A field is closed by a comma and cannot hold one; the command the updater
// runs is the quoted target folder followed by the command, so a quote or a
// control character in any field could change which program starts.
QByteArray field(const QString &text, const QString &what)
{
    if (!Cp949::canEncode(text))
        refuse(what + u" has a character outside code page 949: "_s + text);
    const QByteArray bytes = Cp949::encode(text);
    const bool forbidden = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (forbidden)
        refuse(what + u" cannot contain a comma, a double quote or a control character: "_s + text);
    return bytes;
}

QByteArray targetField(const QString &target)
{
    QByteArray folder = field(target, u"the target folder"_s);
    folder.replace('/', '\\');
    if (!folder.isEmpty() && !folder.endsWith('\\'))
        folder += '\\';
    if (!IsInstallationSubdir(folder))
        refuse(u"the target folder must stay inside the installation: "_s + target);
    return folder;
}

QByteArray commandField(const QString &run)
{
    const QByteArray command = field(run, u"the command"_s);
    if (!IsCommandInsideTarget(command))
        refuse(u"the command must start with a program inside the target folder: "_s + run);
    return command;
}

// The archive's digest and size fields, read in one pass.
QByteArray digestAndSizeOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        refuse(u"cannot read "_s + path);
    if (file.size() == 0)
        refuse(u"an empty archive cannot be installed: "_s + path);
    return hash.result().toHex() + ',' + QByteArray::number(file.size());
}

} // namespace

QList<QByteArray> BuildManifest(const UpdateTrust::Release &release, const QList<ManifestArchive> &archives)
{
    const QString version = QString::fromLatin1(release.version);
    const QByteArray versionBytes = field(version, u"the version"_s);
    try {
        // Converts all four parts: refuses anything but four decimal integers.
        IsNewerVersion(versionBytes, versionBytes);
    } catch (const ConversionError &) {
        refuse(u"the version must be four decimal integers joined by dots: "_s + version);
    }
    const QString platform = QString::fromLatin1(release.platform);
    if (platform.isEmpty() || field(platform, u"the platform"_s).contains('='))
        refuse(u"the platform must be a name without '=': "_s + platform);
    if (release.sequence < 0 || !release.expires.isValid())
        refuse(u"a manifest needs a sequence number and an expiry time"_s);

    // The second field is the signature's, empty until signed.
    QList<QByteArray> lines{versionBytes + ",," + release.fields()};
    for (const ManifestArchive &archive : archives) {
        const QByteArray name = field(QFileInfo(archive.path).fileName(), u"the archive name"_s);
        if (!IsPlainFileName(name))
            refuse(u"not a plain archive name: "_s + archive.path);
        lines.append(name + ',' + targetField(archive.target) + ',' + commandField(archive.run) + ','
                     + digestAndSizeOf(archive.path) + ',');
    }
    return lines;
}

QByteArray BuildSignedManifest(const UpdateTrust::Release &release, const QList<ManifestArchive> &archives,
                               const QList<QByteArray> &secretKeys)
{
    // A key list that its own keys do not sign would be refused by every
    // installation; better said here than found there.
    if (release.keys) {
        QList<QByteArray> signers;
        for (const QByteArray &secretKey : secretKeys)
            signers.append(UpdateSignature::publicKeyOf(secretKey));
        if (!release.keys->metBy(signers))
            refuse(u"the key list needs signatures by %1 of its keys"_s.arg(release.keys->threshold));
    }
    return UpdateSignature::sign(BuildManifest(release, archives), secretKeys).join("\r\n") + "\r\n";
}
