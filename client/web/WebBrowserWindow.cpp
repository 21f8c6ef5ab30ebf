/*
 * Shows each requested web page in a window of its own and keeps a shared list of the windows, so
 * that those still open can be freed at the end. open() builds the window, applies the request's
 * bars, size, position and fixed size in that order, then loads the page by GET or POST and shows
 * it. The constructor enters a window in the list and the destructor takes it out, so a window the
 * user closed is not freed twice.
 */
#include "client/web/WebBrowserWindow.h"

#include "client/web/LinkCatchingPage.h"

#include <QAction>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineHttpRequest>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

QList<WebBrowserWindow *> WebBrowserWindow::m_open;

WebBrowserWindow::WebBrowserWindow(const LinkHandler &links)
    : m_view(new QWebEngineView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_view->setPage(new LinkCatchingPage(links, m_view));
    setCentralWidget(m_view);
    resize(800, 600);
    connect(m_view, &QWebEngineView::titleChanged, this, &QWidget::setWindowTitle);
    m_open.append(this);
}

WebBrowserWindow::~WebBrowserWindow()
{
    m_open.removeOne(this);
}

void WebBrowserWindow::addBars()
{
    QToolBar *toolBar = addToolBar(u"탐색"_s);
    QMenu *view = new QMenu(u"보기(&V)"_s, this);
    for (QWebEnginePage::WebAction action :
         {QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload, QWebEnginePage::Stop}) {
        toolBar->addAction(m_view->pageAction(action));
        view->addAction(m_view->pageAction(action));
    }
    QMenu *file = menuBar()->addMenu(u"파일(&F)"_s);
    file->addAction(u"닫기(&C)"_s, this, &QWidget::close);
    menuBar()->addMenu(view);

    // Where a link leads, as any browser's status bar shows it.
    connect(m_view->page(), &QWebEnginePage::linkHovered, statusBar(),
            [this](const QString &url) { statusBar()->showMessage(url); });
}

WebBrowserWindow *WebBrowserWindow::open(const BrowserRequest &request, const LinkHandler &links)
{
    auto *window = new WebBrowserWindow(links);
    if (request.bars)
        window->addBars();
    if (request.size)
        window->resize(*request.size);
    if (request.position)
        window->move(*request.position);
    // Freezes the size the window has by now, so it must follow the resize: the requested size,
    // such as 520 by 400, or else the constructor's 800 by 600.
    if (!request.resizable)
        window->setFixedSize(window->size());

    QWebEngineHttpRequest http(request.url);
    if (!request.postBody.isEmpty()) {
        http.setMethod(QWebEngineHttpRequest::Post);
        http.setPostData(request.postBody);
        http.setHeader(QByteArrayLiteral("Content-Type"), request.contentType);
    }
    window->m_view->load(http);
    window->show();
    return window;
}

// takeLast drops the pointer before the delete, so the destructor's removeOne finds nothing and
// the list shrinks by one each turn.
void WebBrowserWindow::closeAll()
{
    // Deleted now, not later: after the last event loop nothing would.
    while (!m_open.isEmpty())
        delete m_open.takeLast();
}
