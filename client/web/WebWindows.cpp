#include "client/web/WebWindows.h"

#include "client/web/WebModule.h"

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

using ModuleEntry = WebModule *(*)();

WebModule *loaded = nullptr;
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
        throw std::runtime_error("OpenGL을 쓸 수 없어 웹 페이지를 열 수 없습니다. 그래픽 드라이버(Mesa)가 설치되어 "
                                 "있는지 확인하십시오.");
    }
    qt_gl_set_global_share_context(context);
}

} // namespace

namespace WebWindows {

WebModule &module()
{
    if (loaded)
        return *loaded;
    createSharedContext();
    const QString directory = moduleDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : moduleDirectory;
    QLibrary library(directory + u"/brastovel-web"_s);
    const auto entry = reinterpret_cast<ModuleEntry>(library.resolve("brastovel_web_module"));
    if (!entry)
        throw std::runtime_error(u"웹 페이지 모듈을 불러올 수 없어 웹 페이지를 열 수 없습니다. Brastovel을 다시 "
                                 u"설치하십시오. (%1)"_s.arg(library.errorString())
                                     .toStdString());
    loaded = entry();
    return *loaded;
}

QWidget *openPage(const QUrl &url)
{
    BrowserRequest request;
    request.url = url;
    request.bars = false;
    return module().openBrowserWindow(request, {});
}

void closeAll()
{
    if (loaded) // nothing was ever opened without the module
        loaded->closeAll();
}

void setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

} // namespace WebWindows
