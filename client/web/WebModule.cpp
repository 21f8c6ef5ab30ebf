// The web engine's side of the client, built as a module that the client
// loads on first use, so the engine stays out of start-up.
#include "client/web/WebModule.h"

#include "client/web/TWebForm.h"
#include "client/web/WebBrowserWindow.h"

#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Links the pages hand back are caught before they load (LinkCatchingPage);
// anything else that asks for one, such as a picture or a frame, gets nothing.
class RefusingHandler final : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// The engine takes "brastovel:" as a scheme of its own only when it hears of
// it before its first object exists; otherwise the links go to the desktop
// and never reach the page.
void registerLinkScheme()
{
    QWebEngineUrlScheme scheme(QByteArrayLiteral("brastovel"));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    static RefusingHandler handler;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(QByteArrayLiteral("brastovel"), &handler);
}

// The engine's own texts (page menu, built-in pages, form controls) in
// Korean, as the rest of the client, whatever the user's locale. Read by the
// engine when its first object is made.
void speakKorean()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--lang="))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--lang=ko");
}

class EngineModule final : public WebModule
{
public:
    EngineModule()
    {
        speakKorean();
        registerLinkScheme();
    }

    QWidget *createWebForm(QWidget *owner, const QString &objectName, const LinkHandler &links) override
    {
        auto *form = new TWebForm(owner, links);
        form->setObjectName(objectName);
        return form;
    }

    void navigate(QWidget *webForm, const QUrl &url) override { static_cast<TWebForm *>(webForm)->navigate(url); }

    QWidget *openBrowserWindow(const BrowserRequest &request, const LinkHandler &links) override
    {
        return WebBrowserWindow::open(request, links);
    }

    void closeAll() override { WebBrowserWindow::closeAll(); }
};

} // namespace

extern "C" Q_DECL_EXPORT WebModule *brastovel_web_module()
{
    static EngineModule module;
    return &module;
}
