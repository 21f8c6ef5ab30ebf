#pragma once

#include "common/ui/Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// main() of a test that runs the client's windows: the application object
// with its error box, and throwaway settings, since the window loads and
// saves them.
template <typename Test>
int clientTestMain(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Brastovel"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}
