#include "client/shell/TrayPresence.h"

#include "client/shell/StatusNotifierItem.h"

#include <QSystemTrayIcon>

TrayPresence::TrayPresence(QSystemTrayIcon &icon, std::function<bool()> trayAvailable, StatusNotifierItem *lateTray,
                           QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_trayAvailable(std::move(trayAvailable))
    , m_lateTray(lateTray)
{
    // The tray host does not announce itself to every toolkit path Qt may
    // take (XEmbed or a status-notifier watcher), so it is looked for.
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayPresence::check);
    m_poll.start();
    if (m_lateTray) {
        connect(m_lateTray, &StatusNotifierItem::shownChanged, this, &TrayPresence::update);
        connect(m_lateTray, &StatusNotifierItem::watcherChanged, this, &TrayPresence::check);
    }
    check();
}

bool TrayPresence::check()
{
    const bool available = m_trayAvailable();
    if (available != m_iconShown) {
        m_iconShown = available;
        // Shown again from scratch, the icon docks into the tray that just came.
        m_icon.hide();
        if (available)
            m_icon.show();
    }
    // One icon at a time: the own item only where Qt's is in no tray.
    if (m_lateTray) {
        m_lateTray->setWanted(!available);
        m_lateTray->refresh();
    }
    update();
    return m_shown;
}

void TrayPresence::update()
{
    const bool shown = m_iconShown || (m_lateTray && m_lateTray->shown());
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT changed(m_shown);
}

void TrayPresence::setToolTip(const QString &text)
{
    m_icon.setToolTip(text);
    if (m_lateTray)
        m_lateTray->setToolTip(text);
}
