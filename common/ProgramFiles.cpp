/*
 * Builds the paths of modules and settings, preferring a copy beside the program, and loads
 * modules through QLibrary.
 */
#include "common/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace ProgramFiles {

QString modulePath(const QString &programDir, const QString &name)
{
    const QDir dir(programDir);
    // The test needs the real file name, but the result leaves ".so" off because QLibrary adds the
    // suffix itself.
    if (QFileInfo::exists(dir.filePath(name + u".so"_s)))
        return dir.filePath(name);
    return QDir::cleanPath(dir.filePath(QStringLiteral(BRASTOVEL_MODULE_SUBDIR) + u'/' + name));
}

QFunctionPointer resolveModule(const QString &directory, const QString &name, const char *symbol, QString &error)
{
    // Destroying a QLibrary does not unload the module, so the returned pointer outlives this
    // local object.
    QLibrary library(directory.isEmpty() ? modulePath(QCoreApplication::applicationDirPath(), name)
                                         : directory + u'/' + name);
    const QFunctionPointer entry = library.resolve(symbol);
    // On success error keeps whatever the caller had in it.
    if (!entry)
        error = library.errorString();
    return entry;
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
