#include "common/update/FileLine.h"

#include "common/Cp949.h"
#include "common/Fields.h"
#include "common/update/UpdateSignature.h"

#include <QCryptographicHash>

namespace {

constexpr int digestBytes = 32;

bool isSpecialComponent(const QByteArray &component)
{
    return component == "." || component == "..";
}

} // namespace

FileLine FileLine::read(const QByteArray &line)
{
    return FileLine{GetField(line, 1), GetField(line, 2), GetField(line, 3), GetField(line, 4)};
}

bool IsPlainFileName(const QByteArray &name)
{
    return !name.isEmpty() && !isSpecialComponent(name) && !name.contains('/') && !name.contains('\\')
           && !name.contains(':') && !name.contains('\0');
}

bool IsInstallationSubdir(const QByteArray &subdir)
{
    if (subdir.isEmpty())
        return true;
    QByteArray path = subdir;
    path.replace('\\', '/');
    if (path.startsWith('/') || path.contains(':') || path.contains('\0'))
        return false;
    const QList<QByteArray> components = path.split('/');
    for (const QByteArray &component : components) {
        if (component == "..")
            return false;
    }
    return true;
}

bool FileLine::namesAcceptable() const
{
    return IsPlainFileName(ArchiveName) && IsInstallationSubdir(TargetSubdir);
}

bool FileLine::digestMatches(const QByteArray &data) const
{
    const auto expected = UpdateSignature::decodeHex(digestHex, digestBytes);
    return expected && QCryptographicHash::hash(data, QCryptographicHash::Sha256) == *expected;
}

QString FileLine::targetDir(const QString &appDir) const
{
    QString subdir = Cp949::decodeLenient(TargetSubdir);
    subdir.replace(u'\\', u'/');
    if (!subdir.isEmpty() && !subdir.endsWith(u'/'))
        subdir += u'/';
    return appDir + subdir;
}

QString FileLine::archiveName() const
{
    return Cp949::decodeLenient(ArchiveName);
}
