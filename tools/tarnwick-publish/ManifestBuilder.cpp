#include "tools/tarnwick-publish/ManifestBuilder.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/Version.h"
#include "common/update/FileLine.h"
#include "common/update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &reason)
{
    throw std::invalid_argument(reason.toStdString());
}

// A field is closed by a comma and cannot hold one.
QByteArray field(const QString &text, const QString &what)
{
    if (!Cp949::canEncode(text))
        refuse(what + u" has a character outside code page 949: "_qs + text);
    const QByteArray bytes = Cp949::encode(text);
    if (bytes.contains(',') || bytes.contains('\r') || bytes.contains('\n'))
        refuse(what + u" cannot contain a comma or a line break: "_qs + text);
    return bytes;
}

QByteArray targetField(const QString &target)
{
    QByteArray folder = field(target, u"the target folder"_qs);
    folder.replace('/', '\\');
    if (!folder.isEmpty() && !folder.endsWith('\\'))
        folder += '\\';
    if (!IsInstallationSubdir(folder))
        refuse(u"the target folder must stay inside the installation: "_qs + target);
    return folder;
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        refuse(u"cannot read "_qs + path);
    return hash.result().toHex();
}

} // namespace

QList<QByteArray> BuildManifest(const QString &version, const QList<ManifestArchive> &archives)
{
    const QByteArray versionBytes = field(version, u"the version"_qs);
    try {
        // Converts all four parts: refuses anything but four decimal integers.
        IsNewerVersion(versionBytes, versionBytes);
    } catch (const ConversionError &) {
        refuse(u"the version must be four decimal integers joined by dots: "_qs + version);
    }

    QList<QByteArray> lines{versionBytes + ','};
    for (const ManifestArchive &archive : archives) {
        const QByteArray name = field(QFileInfo(archive.path).fileName(), u"the archive name"_qs);
        if (!IsPlainFileName(name))
            refuse(u"not a plain archive name: "_qs + archive.path);
        lines.append(name + ',' + targetField(archive.target) + ',' + field(archive.run, u"the command"_qs) + ','
                     + digestOf(archive.path) + ',');
    }
    return lines;
}

QByteArray BuildSignedManifest(const QString &version, const QList<ManifestArchive> &archives,
                               const QByteArray &secretKey)
{
    return UpdateSignature::sign(BuildManifest(version, archives), secretKey).join("\r\n") + "\r\n";
}
