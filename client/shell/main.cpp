#include "client/shell/SingleInstanceLock.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"

int main(int argc, char **argv)
{
    SingleInstanceLock instance;
    if (!instance.tryLock())
        return 0; // another client runs: end at once, silently

    // The browser windows share the GUI's OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Brastovel"));
    Application::setStyle(QStringLiteral("Fusion"));
    // The program ends only through the exit command or an update.
    Application::setQuitOnLastWindowClosed(false);

    TMainForm form(Application::arguments().mid(1));
    if (!form.Quitting) // an update started at start-up ends the client
        form.show();
    return Application::exec();
}
