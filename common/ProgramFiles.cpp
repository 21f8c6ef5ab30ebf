#include "common/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ProgramFiles {

QString modulePath(const QString &programDir, const QString &name)
{
    const QDir dir(programDir);
    if (QFileInfo::exists(dir.filePath(name + u".so"_s)))
        return dir.filePath(name);
    return QDir::cleanPath(dir.filePath(QStringLiteral(BRASTOVEL_MODULE_SUBDIR) + u'/' + name));
}

QString installationIni(const QString &programDir, const QString &systemIni)
{
    const QString beside = QDir(programDir).filePath(u"installation.ini"_s);
    return QFileInfo::exists(beside) ? beside : systemIni;
}

QString systemInstallationIni()
{
    return QStringLiteral(BRASTOVEL_SYSTEM_INI);
}

} // namespace ProgramFiles
