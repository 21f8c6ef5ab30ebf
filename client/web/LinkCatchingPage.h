#pragma once

#include "client/web/WebModule.h"

#include <QWebEnginePage>

// A page that hands the "brastovel:" links the user follows to the client
// instead of loading them; every other navigation goes on as usual.
class LinkCatchingPage : public QWebEnginePage
{
    Q_OBJECT

public:
    LinkCatchingPage(LinkHandler links, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    LinkHandler m_links;
};
