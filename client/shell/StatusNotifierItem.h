#pragma once

#include "client/shell/WindowActivation.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class DBusMenuExport;
class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;
class QMenu;

// One picture of the icon: ARGB32 in network byte order ((iiay)).
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// (sa(iiay)ss): icon name, pictures, title, text.
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(StatusNotifierPixmap)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// The program's own status-notifier item (org.kde.StatusNotifierItem) for a
// tray host that starts after the program: Qt chooses between its D-Bus tray
// and XEmbed once per process, when the first icon is made, and never
// offers its icon to a watcher that appears later. While wanted, the item
// registers with the session's watcher whenever there is one, and counts as
// shown only once the watcher also reports a host that draws it. Every call
// is asynchronous and bounded; a late answer is ignored.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)

public:
    static constexpr int callTimeoutMs = 2000;

    // menu is offered to the host as the item's menu.
    StatusNotifierItem(QIcon icon, QMenu &menu, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Starts watching for a watcher on bus; nothing happens before, and a bus
    // that is not connected leaves the item never shown.
    void start(const QDBusConnection &bus);

    // Registers the item while wanted and a watcher is there (and withdraws
    // it when not wanted). A watcher that comes or goes is told by
    // watcherChanged(); the item registers at the next call.
    void setWanted(bool wanted);
    // Asks the watcher again whether a host is there: hosts come and go
    // without a word from every watcher.
    void refresh();

    // Registered with the watcher, which reports a host.
    bool shown() const { return m_registered && m_hostRegistered; }

    // The text a host shows over the icon; hosts are told it changed.
    void setToolTip(const QString &text);

    QString category() const;
    QString id() const;
    QString title() const;
    QString status() const;
    QString iconName() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const;
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menuPath() const;

public Q_SLOTS:
    // Called by the host. A host that may hand over the focus sends the
    // compositor's activation token first; Activate uses it once.
    void ProvideXdgActivationToken(const QString &token);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    // tokens: what the host provided for this activation, if anything.
    void activated(const WindowActivation::Tokens &tokens);
    void shownChanged(bool shown);
    void watcherChanged();

private Q_SLOTS:
    void hostRegistered();

private:
    void watcherAppeared();
    void watcherGone();
    void reconcile();
    void registerWithWatcher();
    void withdraw();
    void setHostRegistered(bool registered);
    void setRegistered(bool registered);
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusMessage &)> take);

    QIcon m_icon;
    QMenu &m_menu;
    DBusMenuExport *m_menuExport = nullptr;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcherOwner = nullptr;
    QString m_serviceName;
    mutable StatusNotifierPixmaps m_pixmaps; // converted when a host first asks
    QString m_toolTip;
    QByteArray m_activationToken; // provided for the next Activate
    bool m_started = false;
    bool m_wanted = false;
    bool m_watcherPresent = false;
    bool m_nameOwned = false;
    bool m_registering = false;
    bool m_registered = false;
    bool m_hostRegistered = false;
    bool m_asking = false;
    // Raised whenever the watcher comes or goes or the item is withdrawn: an
    // answer about the item from before is stale.
    quint64 m_generation = 0;
    // Raised whenever the watcher's name changes hands: the first look at
    // whether one is there is stale then.
    quint64 m_watcherGeneration = 0;
};
