#include "client/shell/ClientStartup.h"

#include "client/shell/RunningClient.h"
#include "client/shell/SingleInstanceLock.h"
#include "client/shell/TMainForm.h"
#include "common/CopyData.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "common/ui/ProductIcon.h"
#include "common/ui/Translations.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Without a font that has Hangul every caption is drawn as boxes, so this
// notice says it in English as well.
void noticeMissingHangulFont(QWidget *window)
{
    if (!QFontDatabase::families(QFontDatabase::Korean).isEmpty())
        return;
    Dialogs::notice(window, Dialogs::Icon::Warning,
                    u"No font for Korean (Hangul) is installed, so Brastovel's texts cannot be read. Install the "
                    "package fonts-nanum (or fonts-noto-cjk), for example with \"sudo apt install fonts-nanum\", "
                    "and start Brastovel again.\n\n"
                    "한글 글꼴이 설치되어 있지 않아 Brastovel의 글자를 읽을 수 없습니다. fonts-nanum 패키지(또는 "
                    "fonts-noto-cjk)를 설치한 뒤 Brastovel을 다시 시작하십시오."_s);
}

} // namespace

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
    noticeMissingHangulFont(&form);
    return loop(form);
}

} // namespace ClientStartup
