#include "client/web/WebBrowserWindow.h"

#include <QWebEngineView>

WebBrowserWindow::WebBrowserWindow(QWidget *parent)
    : QMainWindow(parent)
    , webView(new QWebEngineView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(webView);
    resize(800, 600);
    connect(webView, &QWebEngineView::titleChanged, this, &QWidget::setWindowTitle);
}

WebBrowserWindow *WebBrowserWindow::open(const QUrl &url)
{
    auto *window = new WebBrowserWindow;
    window->webView->load(url);
    window->show();
    return window;
}
