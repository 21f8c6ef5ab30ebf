#include "client/web/WebWindows.h"

#include "client/web/WebModule.h"
#include "common/ProgramFiles.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::StringLiterals;

// QtGui's own setter, exported for the web engine; there is no public one.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

using ModuleEntry = WebModule *(*)();

std::string cannotShow(const QString &cause)
{
    return (u"웹 페이지를 열 수 없습니다. "_s + cause).toStdString();
}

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
        throw std::runtime_error(
            cannotShow(u"이 화면에서는 OpenGL을 쓸 수 없습니다. 그래픽 드라이버를 확인하십시오."_s));
    }
    qt_gl_set_global_share_context(context);
}

// The engine's sandbox refuses to start for root, and the engine then ends
// the whole process rather than fail; so it is not started at all.
void refuseRootWithSandbox()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        return;
    throw std::runtime_error(cannotShow(u"관리자(root) 권한으로 실행 중이라 웹 엔진의 보안 격리(sandbox)를 시작할 수 "
                                        u"없습니다. Brastovel을 일반 사용자로 실행하십시오."_s));
}

} // namespace

namespace WebWindows {

WebModule &module()
{
    if (loaded)
        return *loaded;
    refuseRootWithSandbox();
    createSharedContext();
    QString error;
    const auto entry = reinterpret_cast<ModuleEntry>(
        ProgramFiles::resolveModule(moduleDirectory, u"brastovel-web"_s, "brastovel_web_module", error));
    if (!entry)
        throw std::runtime_error(
            cannotShow(u"웹 엔진 모듈을 읽지 못했습니다(%1). Brastovel을 다시 설치하십시오."_s.arg(error)));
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
