#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application object: a failure that escapes a handler of the user
// interface is shown in the error box and the program goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application's standard error box with the failure's text.
void showErrorBox(const std::exception &error);

// Runs a user-interface handler; a failure is shown in the error box and
// reported as false.
bool runGuarded(const std::function<void()> &handler);
