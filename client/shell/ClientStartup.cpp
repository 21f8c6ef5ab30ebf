#include "client/shell/ClientStartup.h"

#include "client/shell/RunningClient.h"
#include "client/shell/SingleInstanceLock.h"
#include "client/shell/TMainForm.h"
#include "common/CopyData.h"
#include "common/ui/Application.h"
#include "common/ui/ProductIcon.h"
#include "common/ui/Translations.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace ClientStartup {

int run(int argc, char **argv, const std::function<int(TMainForm &)> &loop)
{
    SingleInstanceLock instance;
    if (!instance.tryLock()) {
        // Another client runs: the user started this one to see it.
        QCoreApplication app(argc, argv);
        if (RunningClient::showWindow(CopyData::socketPath(), WindowActivation::fromEnvironment()))
            return 0;
        std::fputs("brastovel: 이미 실행 중인 Brastovel이 응답하지 않습니다. 실행 중인 Brastovel을 끝낸 뒤 "
                   "다시 시작하십시오.\n",
                   stderr);
        return 1;
    }

    // No shared OpenGL context here: the browser windows set one up when the
    // first page opens, so the GL driver stays out of every start.
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    applyProductIdentity();
    Application::setStyle(u"Fusion"_s);
    Translations::installKorean({u"qtbase"_s, u"qtmultimedia"_s, u"qtwebengine"_s});
    // The program ends only through the exit command, an update or the end
    // of the session.
    Application::setQuitOnLastWindowClosed(false);

    TMainForm form(Application::arguments().mid(1));
    // The program may have been ended while start-up waited (the exit
    // command, a termination signal) or for an update: the loop is not run.
    if (form.quitting())
        return 0;
    return loop(form);
}

} // namespace ClientStartup
