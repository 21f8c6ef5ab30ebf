#pragma once

#include "client/web/WebModule.h"

#include <QWebEnginePage>

// A page that hands the "brastovel:" links the user follows to the client
// instead of loading them; every other navigation goes on as usual.
//
// A navigation cannot tell who started it, so the links are seen where they
// are clicked: a script in a world of its own, which the page's scripts can
// neither reach nor imitate, watches every frame for a real click (mouse or
// keyboard) on such a link and reports it with the origin of the frame that
// holds it, marked with a token only that script knows.
class LinkCatchingPage : public QWebEnginePage
{
    Q_OBJECT

public:
    LinkCatchingPage(LinkHandler links, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    LinkHandler m_links;
    QString m_token;
};
