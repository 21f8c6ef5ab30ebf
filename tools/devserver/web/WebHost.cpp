/*
 * Joins the guard and the page groups into one HTTP server on the loopback address; the
 * constructor lays the routes, and listen() opens the port.
 */
#include "WebHost.h"

#include "MessagingServer.h"

#include <QTcpServer>

namespace devserver {

WebHost::WebHost(AccountStore &store, MessagingServer &messaging, const QString &updateFolder, bool phoneSimulator,
                 QObject *parent)
    : QObject(parent)
    , m_accounts(store, messaging.signInGate(), m_guard, [&messaging] { return messaging.currentTime(); })
    , m_messenger(phoneSimulator)
    , m_phone(store, messaging, m_guard)
    , m_update(updateFolder)
{
    m_guard.addRoutes(m_http); // first: it turns away what names another host
    m_accounts.addRoutes(m_http);
    m_messenger.addRoutes(m_http);
    if (phoneSimulator)
        m_phone.addRoutes(m_http);
    m_update.addRoutes(m_http);
}

bool WebHost::listen(quint16 port)
{
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        // m_tcp stays null on a first failure, so port() goes on returning 0.
        delete tcp;
        return false;
    }
    m_tcp = tcp;
    // Port 0 turns into a real number only by listening, and the guard compares Host headers with
    // it, so it is set before the server is bound.
    m_guard.setPort(tcp->serverPort());
    m_http.bind(tcp);
    return true;
}

quint16 WebHost::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

} // namespace devserver
