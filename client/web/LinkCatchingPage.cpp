#include "client/web/LinkCatchingPage.h"

LinkCatchingPage::LinkCatchingPage(LinkHandler links, QObject *parent)
    : QWebEnginePage(parent)
    , m_links(std::move(links))
{
}

bool LinkCatchingPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isBrastovelLink(url))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Only a link the user followed in the page itself counts; one in a frame
    // of the page may come from anywhere.
    if (type == NavigationTypeLinkClicked && isMainFrame && m_links)
        m_links(url, this->url());
    return false;
}
