#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

class QWebEngineView;

// A stand-alone browser window of the client's own: it shows one page of the
// web host and lives on by itself until the user closes it.
class WebBrowserWindow : public QMainWindow
{
    Q_OBJECT

public:
    ~WebBrowserWindow() override;

    // Opens url in a new window and returns it; the window frees itself on close.
    static WebBrowserWindow *open(const QUrl &url);
    // Frees every window still open.
    static void closeAll();

    QWebEngineView *view() const { return webView; }

private:
    explicit WebBrowserWindow(QWidget *parent = nullptr);

    QWebEngineView *webView;
    static QList<WebBrowserWindow *> m_open;
};
