#include "common/InstallationSettings.h"
#include "common/ui/Application.h"
#include "updater/TUpgradeForm.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // Answered before anything else, without a display or the lock.
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarnwick %s\n", BRASTOVEL_VERSION);
        return 0;
    }

    Application app(argc, argv);
    app.setApplicationName(u"Tarnwick"_s);
    app.setApplicationVersion(u"1.0.0.0"_s);

    // One updater at a time; the lock of a process that died is taken over.
    QLockFile lock(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                       .filePath(u"BrastovelTarnwick Running"_s));
    lock.setStaleLockTime(0);
    const QStringList arguments = app.arguments();
    if (!lock.tryLock(0) || arguments.size() < 2 || arguments[1].isEmpty())
        return 0;

    const QString appDir = app.applicationDirPath() + u'/';
    TUpgradeForm form(appDir, arguments[1].toLocal8Bit(), InstallationSettings::loadForProgram());
    QObject::connect(&form, &TUpgradeForm::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
