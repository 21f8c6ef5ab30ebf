#include "client/web/WebWindows.h"

#include <QCoreApplication>
#include <QLibrary>
#include <stdexcept>

namespace {

using OpenPage = QWidget *(*)(const QUrl &);

OpenPage resolveOpenPage()
{
    static OpenPage openPage = nullptr;
    if (openPage)
        return openPage;
    // Beside the program when installed; the build tree's program folder for
    // the tests, which run from elsewhere.
    QString error;
    for (const QString &dir : {QCoreApplication::applicationDirPath(), QStringLiteral(BRASTOVEL_PROGRAM_DIR)}) {
        QLibrary module(dir + QStringLiteral("/brastovel-web"));
        openPage = reinterpret_cast<OpenPage>(module.resolve("brastovel_open_page"));
        if (openPage)
            return openPage;
        error = module.errorString();
    }
    throw std::runtime_error(error.toStdString());
}

} // namespace

namespace WebWindows {

QWidget *openPage(const QUrl &url)
{
    return resolveOpenPage()(url);
}

} // namespace WebWindows
