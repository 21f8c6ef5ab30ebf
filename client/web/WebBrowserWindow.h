#pragma once

#include "client/web/WebModule.h"

#include <QList>
#include <QMainWindow>

class QWebEngineView;

// A stand-alone browser window of the client's own: it shows one page of the
// web host and lives on by itself until the user closes it.
class WebBrowserWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Opens the page in a new window and returns it; the window frees itself on close.
    static WebBrowserWindow *open(const BrowserRequest &request, const LinkHandler &links);
    // Frees every window still open.
    static void closeAll();

    ~WebBrowserWindow() override;

    QWebEngineView *view() const { return m_view; }

private:
    explicit WebBrowserWindow(const LinkHandler &links);
    void addBars();

    QWebEngineView *m_view;
    static QList<WebBrowserWindow *> m_open;
};
