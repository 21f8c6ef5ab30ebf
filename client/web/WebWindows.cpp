#include "client/web/WebWindows.h"

#include "client/web/WebModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <stdexcept>

namespace {

using ModuleEntry = WebModule *(*)();

ModuleEntry resolveModule()
{
    static ModuleEntry entry = nullptr;
    if (entry)
        return entry;
    // Beside the program when installed; the build tree's program folder for
    // the tests, which run from elsewhere.
    QString error;
    for (const QString &dir : {QCoreApplication::applicationDirPath(), QStringLiteral(BRASTOVEL_PROGRAM_DIR)}) {
        QLibrary module(dir + QStringLiteral("/brastovel-web"));
        entry = reinterpret_cast<ModuleEntry>(module.resolve("brastovel_web_module"));
        if (entry)
            return entry;
        error = module.errorString();
    }
    throw std::runtime_error(error.toStdString());
}

} // namespace

namespace WebWindows {

WebModule &module()
{
    return *resolveModule()();
}

QWidget *openPage(const QUrl &url)
{
    BrowserRequest request;
    request.url = url;
    request.bars = false;
    return module().openBrowserWindow(request, {});
}

} // namespace WebWindows
