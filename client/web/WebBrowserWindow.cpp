#include "client/web/WebBrowserWindow.h"

#include <QWebEngineView>

QList<WebBrowserWindow *> WebBrowserWindow::m_open;

WebBrowserWindow::WebBrowserWindow(QWidget *parent)
    : QMainWindow(parent)
    , webView(new QWebEngineView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(webView);
    resize(800, 600);
    connect(webView, &QWebEngineView::titleChanged, this, &QWidget::setWindowTitle);
    m_open.append(this);
}

WebBrowserWindow::~WebBrowserWindow()
{
    m_open.removeOne(this);
}

WebBrowserWindow *WebBrowserWindow::open(const QUrl &url)
{
    auto *window = new WebBrowserWindow;
    window->webView->load(url);
    window->show();
    return window;
}

void WebBrowserWindow::closeAll()
{
    // Deleted now, not later: after the last event loop nothing would.
    while (!m_open.isEmpty())
        delete m_open.takeLast();
}
