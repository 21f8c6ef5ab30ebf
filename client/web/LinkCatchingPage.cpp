#include "client/web/LinkCatchingPage.h"
#include "client/web/PageActions.h"

#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += u"%1"_s.arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    return token;
}

// isTrusted is false for every click a page's script makes; the link's
// origin is that of the frame holding it, whatever frame it navigates. A
// reported click starts no navigation: one begun by a user's click would
// cancel a page the client opens in the same window right after it.
QString watcherSource(const QString &token)
{
    return uR"((function () {
    addEventListener('click', function (event) {
        if (!event.isTrusted || event.defaultPrevented || !(event.target instanceof Element))
            return;
        const link = event.target.closest('a[href]');
        if (!link || typeof link.href !== 'string' || !link.href.startsWith('brastovel:'))
            return;
        event.preventDefault();
        console.info('%1 ' + self.origin + ' ' + link.href);
    });
})();)"_s.arg(token);
}

} // namespace

LinkCatchingPage::LinkCatchingPage(LinkHandler links, QObject *parent)
    : QWebEnginePage(parent)
    , m_links(std::move(links))
    , m_token(newToken())
{
    QWebEngineScript watcher;
    watcher.setName(u"brastovel-links"_s);
    watcher.setSourceCode(watcherSource(m_token));
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setWorldId(QWebEngineScript::ApplicationWorld);
    watcher.setRunsOnSubFrames(true);
    scripts().insert(watcher);
    PageActions::setUp(this);
}

bool LinkCatchingPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Such a link is never loaded; a click the user made on it has been
    // reported by the watcher already.
    if (isBrastovelLink(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void LinkCatchingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                                int lineNumber, const QString &sourceID)
{
    const QString prefix = m_token + u' ';
    if (!message.startsWith(prefix)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    const QString rest = message.mid(prefix.size());
    const qsizetype blank = rest.indexOf(u' ');
    if (blank > 0 && m_links)
        m_links(QUrl(rest.mid(blank + 1)), QUrl(rest.left(blank)));
}
