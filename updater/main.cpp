/*
 * Starts the updater as a single instance per runtime folder. Arguments are settled first, so help
 * and usage errors end the process before any window exists. Then the lock is taken, and the form
 * gets the installation folder and the installed version. The event loop runs until the form emits
 * finished().
 */
#include "common/InfoOptions.h"
#include "common/InstallationSettings.h"
#include "common/ui/Application.h"
#include "common/ui/ProductIcon.h"
#include "common/ui/Translations.h"
#include "updater/TUpgradeForm.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char usage[] = "사용법: tarnwick 버전\n"
                     "       tarnwick --help | --version\n"
                     "\n"
                     "Brastovel 자동 업데이트: 업데이트 서버에 설치된 것보다 새 버전이 있으면 내려받아\n"
                     "설치한 뒤 Brastovel을 다시 시작합니다. 보통은 Brastovel이 시작할 때 실행합니다.\n"
                     "\n"
                     "  버전       설치된 Brastovel의 버전 (예: 1.0.1.2)\n"
                     "  --help     이 도움말을 보여 주고 끝납니다.\n"
                     "  --version  버전을 보여 주고 끝납니다.\n"
                     "\n"
                     "종료 상태:\n"
                     "  0  업데이트가 끝났거나 (설치, 실패, 취소 모두 Brastovel을 다시 시작합니다)\n"
                     "     다른 업데이트가 이미 실행 중입니다.\n"
                     "  2  버전이 없거나 알 수 없는 옵션이 있습니다.\n";

} // namespace

int main(int argc, char *argv[])
{
    // Answered before anything else, without a display or the lock.
    if (const std::optional<int> status = InfoOptions::answer(argc, argv, "tarnwick", "tarnwick", usage))
        return *status;
    // Without the installed version there is nothing to compare an update with.
    if (argc < 2 || argv[1][0] == '\0') {
        std::fputs("tarnwick: 설치된 버전을 주지 않았습니다.\n\n", stderr);
        std::fputs(usage, stderr);
        return InfoOptions::wrongArguments;
    }

    Application app(argc, argv);
    app.setApplicationName(u"Tarnwick"_s);
    app.setApplicationVersion(u"1.0.0.0"_s);
    applyProductIdentity();
    Translations::installKorean({u"qtbase"_s});

    // One updater at a time; the lock of a process that died is taken over.
    QLockFile lock(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                       .filePath(u"BrastovelTarnwick Running"_s));
    // Zero turns off expiry by age. With Qt's default of 30 seconds, a second updater could take
    // the lock from one still busy with a long download.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 0;

    // UpdateInstaller appends names directly, so the slash must be here: "/opt/app/" gives
    // "/opt/app/Update/".
    const QString appDir = app.applicationDirPath() + u'/';
    TUpgradeForm form(appDir, app.arguments().at(1).toLocal8Bit(), InstallationSettings::loadForProgram());
    // Queued, because quit() does nothing before exec() has started; the event loop delivers an
    // early finished() once it runs.
    QObject::connect(&form, &TUpgradeForm::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
