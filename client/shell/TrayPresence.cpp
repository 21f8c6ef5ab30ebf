#include "client/shell/TrayPresence.h"

#include <QSystemTrayIcon>

TrayPresence::TrayPresence(QSystemTrayIcon &icon, std::function<bool()> trayAvailable, QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_trayAvailable(std::move(trayAvailable))
{
    // The tray host does not announce itself to every toolkit path Qt may
    // take (XEmbed or a status-notifier watcher), so it is looked for.
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayPresence::check);
    m_poll.start();
    check();
}

bool TrayPresence::check()
{
    const bool available = m_trayAvailable();
    if (available == m_shown)
        return m_shown;
    m_shown = available;
    // Shown again from scratch, the icon docks into the tray that just came.
    m_icon.hide();
    if (available)
        m_icon.show();
    Q_EMIT changed(m_shown);
    return m_shown;
}
