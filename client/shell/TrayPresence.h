#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QSystemTrayIcon;
class StatusNotifierItem;

// Follows whether the desktop has a tray for the icon: a tray host may start
// after the client (autostart at login) or end while it runs. Qt's icon is
// shown whenever Qt finds a tray (XEmbed, or the status-notifier watcher
// that was there at start); otherwise the program's own status-notifier
// item, when there is one, offers itself to a watcher that came later. A
// window hidden to the tray thus always has its way back.
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 1000;

    TrayPresence(QSystemTrayIcon &icon, std::function<bool()> trayAvailable, StatusNotifierItem *lateTray = nullptr,
                 QObject *parent = nullptr);

    // Looks now; true while an icon is in a tray.
    bool check();
    bool shown() const { return m_shown; }
    // The text over the icon, in whichever tray shows it.
    void setToolTip(const QString &text);

Q_SIGNALS:
    void changed(bool shown);

private:
    void update();

    QSystemTrayIcon &m_icon;
    std::function<bool()> m_trayAvailable;
    StatusNotifierItem *m_lateTray;
    QTimer m_poll;
    bool m_iconShown = false;
    bool m_shown = false;
};
