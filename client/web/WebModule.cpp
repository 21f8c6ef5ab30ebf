// The web engine's side of the client, built as a module that the client
// loads on first use, so the engine stays out of start-up.
#include "client/web/WebBrowserWindow.h"

#include <QUrl>

extern "C" Q_DECL_EXPORT QWidget *brastovel_open_page(const QUrl &url)
{
    return WebBrowserWindow::open(url);
}

extern "C" Q_DECL_EXPORT void brastovel_close_all()
{
    WebBrowserWindow::closeAll();
}
