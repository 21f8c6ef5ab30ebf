#include "client/shell/SingleInstanceLock.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // Answered before anything starts: no lock, no display, no settings.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Brastovel %s\n", BRASTOVEL_VERSION);
        return 0;
    }

    SingleInstanceLock instance;
    if (!instance.tryLock())
        return 0; // another client runs: end at once, silently

    // No shared OpenGL context here: the browser windows set one up when the
    // first page opens, so the GL driver stays out of every start.
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);
    // The program ends only through the exit command, an update or the end
    // of the session.
    Application::setQuitOnLastWindowClosed(false);

    TMainForm form(Application::arguments().mid(1));
    // The program may have been ended while start-up waited (the exit
    // command, a termination signal) or for an update: the loop is not run.
    if (form.Quitting)
        return 0;
    return Application::exec();
}
