#pragma once

#include "common/ui/Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// main() of a test that runs the client's windows: the application object
// with its error box, throwaway settings, since the window loads and saves
// them, and a runtime folder of its own for the window's copy-data socket.
template <typename Test>
int clientTestMain(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Brastovel"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}
