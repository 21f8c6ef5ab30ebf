#pragma once

#include "client/sound/SoundBackend.h"
#include "common/ui/Application.h"
#include "common/update/ManifestFetch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// main() of a test that runs the client's windows: the application object
// with its error box, throwaway settings, since the window loads and saves
// them, and a runtime folder of its own for the window's copy-data socket.
// The modules come from the build, as beside the built program; the tone
// plays on nothing.
template <typename Test>
int clientTestMain(int argc, char **argv)
{
    SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_SILENT_SOUND_DIR));
    ManifestFetch::setModuleDirectory(QStringLiteral(BRASTOVEL_BUILT_MODULE_DIR));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Brastovel"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}
