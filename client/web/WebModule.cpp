// The web engine's side of the client, built as a module that the client
// loads on first use, so the engine stays out of start-up.
#include "client/web/WebModule.h"

#include "client/web/TWebForm.h"
#include "client/web/WebBrowserWindow.h"

#include <QUrl>

namespace {

class EngineModule final : public WebModule
{
public:
    QWidget *createWebForm(QWidget *owner, const QString &objectName, const LinkHandler &links) override
    {
        auto *form = new TWebForm(owner, links);
        form->setObjectName(objectName);
        return form;
    }

    void navigate(QWidget *webForm, const QUrl &url) override
    {
        static_cast<TWebForm *>(webForm)->navigate(url);
    }

    QWidget *openBrowserWindow(const BrowserRequest &request, const LinkHandler &links) override
    {
        return WebBrowserWindow::open(request, links);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT WebModule *brastovel_web_module()
{
    static EngineModule module;
    return &module;
}
