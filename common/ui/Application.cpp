/*
 * Turns standard exceptions from event handlers and guarded calls into an error box, so the caller
 * gets false instead of the exception.
 */
#include "common/ui/Application.h"

#include "common/ui/Dialogs.h"

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Qt does not support exceptions passing through its event loop, so they must stop here.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showErrorBox(error);
        return false;
    }
}

void showErrorBox(const std::exception &error)
{
    Dialogs::message(nullptr, Dialogs::Icon::Critical, QString::fromUtf8(error.what()));
}

bool runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        showErrorBox(error);
        return false;
    }
}
