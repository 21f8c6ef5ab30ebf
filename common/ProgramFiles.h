#pragma once

#include <QFunctionPointer>
#include <QString>

// Where a program finds the files of its installation. A build tree and an
// installation folder keep everything beside the programs; a system
// installation keeps the modules under its library folder and the settings
// under /etc, and the copy beside the program still wins.
namespace ProgramFiles {

// The module name (without ".so") as QLibrary takes it: beside the program
// when it is there, else in the system installation's module folder.
QString modulePath(const QString &programDir, const QString &name);
// The entry point symbol of the module name, found in directory when a test
// sets one, else through modulePath beside the running program. Null, with
// QLibrary's reason in error, when the module or the symbol cannot be loaded.
// The module stays loaded.
QFunctionPointer resolveModule(const QString &directory, const QString &name, const char *symbol, QString &error);
// installation.ini beside the program when there is one, else systemIni.
QString installationIni(const QString &programDir, const QString &systemIni);
// The system installation's installation.ini (/etc/brastovel for a package).
QString systemInstallationIni();

} // namespace ProgramFiles
