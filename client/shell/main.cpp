#include "client/shell/RunningClient.h"
#include "client/shell/SingleInstanceLock.h"
#include "client/shell/TMainForm.h"
#include "common/CopyData.h"
#include "common/InfoOptions.h"
#include "common/ui/Application.h"
#include "common/ui/ProductIcon.h"
#include "common/ui/Translations.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char usage[] = "사용법: brastovel [/noau]\n"
                     "       brastovel --help | --version\n"
                     "\n"
                     "Brastovel 메신저를 시작합니다. 이미 실행 중이면 실행 중인 창을 앞으로 불러오고 끝납니다.\n"
                     "\n"
                     "  /noau      시작할 때 업데이트 확인을 건너뜁니다 (첫 번째 인자일 때만).\n"
                     "  --help     이 도움말을 보여 주고 끝납니다.\n"
                     "  --version  버전을 보여 주고 끝납니다.\n"
                     "\n"
                     "종료 상태:\n"
                     "  0  프로그램이 정상적으로 끝났거나 이미 실행 중인 Brastovel의 창을 불러왔습니다.\n"
                     "  1  이미 실행 중인 Brastovel이 응답하지 않습니다.\n"
                     "  2  알 수 없는 옵션이 있습니다.\n";

} // namespace

int main(int argc, char **argv)
{
    // Answered before anything starts: no lock, no display, no settings.
    if (const std::optional<int> status = InfoOptions::answer(argc, argv, "Brastovel", "brastovel", usage))
        return *status;

    SingleInstanceLock instance;
    if (!instance.tryLock()) {
        // Another client runs: the user started this one to see it.
        QCoreApplication app(argc, argv);
        if (RunningClient::showWindow(CopyData::socketPath()))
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
    return Application::exec();
}
