#include "client/web/WebWindows.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <stdexcept>

using namespace Qt::StringLiterals;

// QtGui's own setter, exported for the web engine; there is no public one.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

using OpenPage = QWidget *(*)(const QUrl &);
using CloseAll = void (*)();

struct Module
{
    OpenPage openPage = nullptr;
    CloseAll closeAll = nullptr;
};

Module loaded;
QString moduleDirectory;

// The engine renders through a context shared with the windows' own. Made
// here, on first use, rather than at start-up (Qt::AA_ShareOpenGLContexts),
// so the GL driver is loaded only by a user who opens a page. It must exist
// before the engine's library is loaded, which looks for it then.
void createSharedContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(qApp);
    if (!context->create()) {
        delete context;
        throw std::runtime_error("OpenGL is not available for the web engine");
    }
    qt_gl_set_global_share_context(context);
}

const Module &module()
{
    if (loaded.openPage)
        return loaded;
    createSharedContext();
    const QString directory = moduleDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : moduleDirectory;
    QLibrary library(directory + u"/brastovel-web"_s);
    Module found{reinterpret_cast<OpenPage>(library.resolve("brastovel_open_page")),
                 reinterpret_cast<CloseAll>(library.resolve("brastovel_close_all"))};
    if (!found.openPage || !found.closeAll)
        throw std::runtime_error(library.errorString().toStdString());
    loaded = found;
    return loaded;
}

} // namespace

namespace WebWindows {

QWidget *openPage(const QUrl &url)
{
    return module().openPage(url);
}

void closeAll()
{
    if (loaded.closeAll) // nothing was ever opened without the module
        loaded.closeAll();
}

void setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

} // namespace WebWindows
