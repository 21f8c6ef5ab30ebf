#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

// What the browser module offers the client. Only the module links the web
// engine; the client reaches it through WebWindows::module(), which loads the
// module on first use.

// The links through which the web host's pages hand a choice back (WebLinks).
inline bool isBrastovelLink(const QUrl &url)
{
    return url.scheme() == QLatin1String("brastovel");
}

// Called with a "brastovel:" link the user followed (a click or a key, never
// a script) and the origin of the frame that held it; the link itself is
// never loaded.
using LinkHandler = std::function<void(const QUrl &link, const QUrl &origin)>;

// A page in a stand-alone browser window.
struct BrowserRequest
{
    QUrl url;
    QByteArray postBody;    // empty: an ordinary GET
    QByteArray contentType; // the body's Content-Type
    bool bars = true;       // toolbar, menu bar and status bar
    bool resizable = true;
    std::optional<QPoint> position;
    std::optional<QSize> size;
};

class WebModule
{
public:
    // A TWebForm: a window of its own, owned by owner, holding one browser view.
    virtual QWidget *createWebForm(QWidget *owner, const QString &objectName, const LinkHandler &links) = 0;
    // webForm is one that createWebForm made.
    virtual void navigate(QWidget *webForm, const QUrl &url) = 0;
    // A stand-alone window that lives on by itself and frees itself when closed.
    virtual QWidget *openBrowserWindow(const BrowserRequest &request, const LinkHandler &links) = 0;
    // Frees every stand-alone window still open.
    virtual void closeAll() = 0;

protected:
    ~WebModule() = default;
};
