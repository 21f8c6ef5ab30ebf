#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QSystemTrayIcon;

// Follows whether the desktop has a tray for the icon: a tray host may start
// after the client (autostart at login) or end while it runs. The icon is
// shown whenever there is a tray and withdrawn when it goes, so a window
// hidden to the tray always has its way back.
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 1000;

    TrayPresence(QSystemTrayIcon &icon, std::function<bool()> trayAvailable, QObject *parent = nullptr);

    // Looks now; true while the icon is in a tray.
    bool check();
    bool shown() const { return m_shown; }

Q_SIGNALS:
    void changed(bool shown);

private:
    QSystemTrayIcon &m_icon;
    std::function<bool()> m_trayAvailable;
    QTimer m_poll;
    bool m_shown = false;
};
