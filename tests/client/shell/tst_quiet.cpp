// How arrivals are announced and kept quiet, over a private session bus: the
// desktop's notification service (scripted, and dunst from Debian) with our
// popup where none answers, the desktop's do-not-disturb read from stand-in
// services, and the per-contact mute of the contact menu.
#include "client/contacts/ContactTree.h"
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/ArrivalPopup.h"
#include "client/shell/DesktopNotifications.h"
#include "client/shell/DoNotDisturb.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/StatusNotifierItem.h"
#include "client/shell/TMainForm.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Named.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedServer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString notificationsService = u"org.freedesktop.Notifications"_s;
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;
const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;

// Sends PropertiesChanged for Inhibited on bus, as the notification service does.
bool announceInhibited(QDBusConnection &bus, bool inhibited)
{
    QDBusMessage changed =
        QDBusMessage::createSignal(notificationsPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    changed << u"org.freedesktop.Notifications"_s << QVariantMap{{u"Inhibited"_s, inhibited}} << QStringList();
    return bus.send(changed);
}

// The activation token in the environment each time the window's state
// changes, as the platform integration reads it while the window is raised.
struct TokenAtStateChange : QObject
{
    explicit TokenAtStateChange(QWidget &window) { window.installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange)
            tokens.append(qgetenv("XDG_ACTIVATION_TOKEN"));
        return false;
    }

    QList<QByteArray> tokens;
};

// The description assistive technology reads for the tree's row named name.
QString accessibleDescription(QWidget &tree, const QString &name)
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&tree);
    for (int i = 0; view && i < view->childCount(); ++i) {
        QAccessibleInterface *row = view->child(i);
        if (row && row->text(QAccessible::Name) == name)
            return row->text(QAccessible::Description);
    }
    return u"(no row %1)"_s.arg(name);
}

// The ToolTip of the status-notifier item the client exports on bus, as a
// host reads it: (icon, pictures, title, text).
QString itemToolTip(const QDBusConnection &bus, const QString &client)
{
    QDBusMessage get = QDBusMessage::createMethodCall(client, u"/StatusNotifierItem"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierItem"_s << u"ToolTip"_s;
    // The item answers from this process: its events go on meanwhile.
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return u"(no answer: %1)"_s.arg(reply.errorMessage());
    const QDBusArgument toolTip = reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
    StatusNotifierToolTip value;
    toolTip >> value;
    return value.title + u"|"_s + value.text;
}

} // namespace

// One Notify as the service received it.
struct Notified
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// The notification service: its do-not-disturb property, and the notices it
// is handed, answered with ids from 1 on. GetCapabilities answers after
// answerDelayMs, or with an error when refuse is set.
class FakeNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)

public:
    explicit FakeNotifications(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QStringList capabilities{u"actions"_s, u"body"_s};
    int answerDelayMs = 0;
    // Set: each notice's default action is chosen, with a token, before the
    // answer naming the notice goes out.
    bool chooseBeforeAnswer = false;
    bool refuse = false;
    QList<Notified> notified;
    QList<uint> closed;

    bool inhibited() const { return m_inhibited; }

    bool publish(bool inhibited)
    {
        m_inhibited = inhibited;
        return m_bus.registerObject(notificationsPath, this,
                                    QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots)
               && m_bus.registerService(notificationsService);
    }

    bool setInhibited(bool inhibited)
    {
        m_inhibited = inhibited;
        return announceInhibited(m_bus, inhibited);
    }

    // Signals as the owner of the name sends them.
    bool emitSignal(const QString &name, const QVariantList &arguments) { return sendSignal(m_bus, name, arguments); }

    static bool sendSignal(QDBusConnection &bus, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(notificationsPath, notificationsService, name);
        signal.setArguments(arguments);
        return bus.send(signal);
    }

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        if (refuse) {
            sendErrorReply(QDBusError::NotSupported, u"not today"_s);
            return {};
        }
        if (answerDelayMs == 0)
            return capabilities;
        setDelayedReply(true);
        QTimer::singleShot(answerDelayMs, this,
                           [this, reply = message().createReply(capabilities)] { m_bus.send(reply); });
        return {};
    }

    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        notified.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        const uint id = replacesId != 0 ? replacesId : uint(notified.size());
        if (chooseBeforeAnswer) {
            setDelayedReply(true);
            emitSignal(u"ActivationToken"_s, {id, u"token-early"_s});
            emitSignal(u"ActionInvoked"_s, {id, u"default"_s});
            m_bus.send(message().createReply(id));
        }
        return id;
    }

    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection m_bus;
    bool m_inhibited = false;
};

// The desktop portal's settings, holding GNOME's show-banners. While hold is
// set a Read gets no answer until answerHeld().
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    bool showBanners = true;
    bool hold = false;
    int reads = 0;

    bool publish()
    {
        return m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots)
               && m_bus.registerService(portalService);
    }

    bool answerHeld(bool shown) { return m_bus.send(m_held.createReply(wrapped(shown))); }

    bool change(const QString &key, bool shown)
    {
        QDBusMessage changed =
            QDBusMessage::createSignal(portalPath, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        changed << u"org.gnome.desktop.notifications"_s << key << QVariant::fromValue(QDBusVariant(shown));
        return m_bus.send(changed);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        if (hold) {
            setDelayedReply(true);
            m_held = message();
            return {};
        }
        if (nameSpace != u"org.gnome.desktop.notifications"_s || key != u"show-banners"_s) {
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"no such setting"_s);
            return {};
        }
        return QDBusVariant(wrapped(showBanners));
    }

private:
    // Read's value is a variant inside the declared one.
    static QVariant wrapped(bool shown) { return QVariant::fromValue(QDBusVariant(shown)); }

    QDBusConnection m_bus;
    QDBusMessage m_held;
};

class TestQuiet : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QTemporaryDir m_busFolder;
    int m_connections = 0;

    QString startedMark(const QString &service) const { return m_busFolder.filePath(u"started-"_s + service); }

    // A connection of its own to the private bus, as another program has.
    QDBusConnection otherProgram()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"program%1"_s.arg(++m_connections));
    }

    // The main window signed in against a scripted server, its web host
    // counting ring-tone fetches; Kim is ab12, Lee cd34.
    struct Window
    {
        ScriptedServer server;
        LocalHttpServer web;
        std::unique_ptr<TMainForm> form;

        Window()
        {
            if (!web.listen())
                qWarning("no web host");
            InstallationSettings installation;
            installation.messagingPort = server.port();
            installation.webHost = web.baseUrl();
            form = std::make_unique<TMainForm>(QStringList{u"/noau"_s}, installation);
            form->connection()->Host = u"127.0.0.1"_s;
            form->connection()->Port = server.port();
            server.accept().answerSignIn("LO:,", "GR:3,Family/7,Work",
                                         "AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0");
        }

        bool signIn()
        {
            return form->connection()->Connect() && server.waitDone()
                   && QTest::qWaitFor([this] { return form->connection()->State == LoggedIn; });
        }

        bool deliver(const QByteArray &line)
        {
            server.sendLine(line);
            return server.waitDone();
        }

        // Each play fetches the tone again: the web host answers none.
        int sounds() const { return web.requestCount("/bell/Alarm.wav"); }

        ContactNode *contact(const QString &caption) const
        {
            for (ContactNode *node : named<ContactTree>(*form, "TVuserlist")->contactsInOrder())
                if (node->text(0) == caption)
                    return node;
            return nullptr;
        }

        // Opens the contact's popup menu as a right click does.
        QMenu *openMenu(const QString &caption) const
        {
            named<ContactTree>(*form, "TVuserlist")->setCurrentItem(contact(caption));
            auto *menu = named<QMenu>(*form, "spUser");
            menu->popup(QPoint(20, 20));
            return menu;
        }
    };

    static QStringList popupSenders()
    {
        QStringList senders;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *popup = qobject_cast<ArrivalPopup *>(widget); popup && popup->isVisible())
                senders.append(popup->senderLabel()->text());
        return senders;
    }

    static void closePopups()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<ArrivalPopup *>(widget))
                widget->close();
    }

private Q_SLOTS:
    // A bus of the test's own: no desktop's services, none started on demand.
    void initTestCase()
    {
        QVERIFY(m_busFolder.isValid());
        const QString config = m_busFolder.filePath(u"bus.conf"_s);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir="
                   + QFile::encodeName(m_busFolder.path()) + "</listen><servicedir>"
                   + QFile::encodeName(m_busFolder.filePath(u"services"_s))
                   + "</servicedir><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // Either service, were the bus asked to start it, leaves a mark.
        QVERIFY(QDir(m_busFolder.path()).mkdir(u"services"_s));
        for (const QString &name : {notificationsService, portalService}) {
            QFile service(m_busFolder.filePath(u"services/"_s + name + u".service"_s));
            QVERIFY(service.open(QIODevice::WriteOnly));
            service.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/usr/bin/touch "
                          + QFile::encodeName(startedMark(name)) + "\n");
        }
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        QVERIFY2(!daemon.isEmpty(), "dbus-daemon is not installed (package dbus-daemon)");
        m_daemon.start(daemon, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY(m_daemon.canReadLine());
        const QByteArray address = m_daemon.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void cleanup()
    {
        closePopups();
        // No case's settings (its muted contacts) reach the next.
        QFile::remove(SettingsLocation::forCurrentUser().iniPath);
        for (int i = 1; i <= m_connections; ++i)
            QDBusConnection::disconnectFromBus(u"program%1"_s.arg(i));
        m_connections = 0;
        // The names are free again before the next case asks for them.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(notificationsService).value());
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService).value());
    }

    // The client asks both services at start and for every arrival, and
    // starts neither just to ask.
    void startsNoService()
    {
        Window w;
        QVERIFY(w.signIn());
        QVERIFY(w.deliver("H:ab12:hi"));
        QTRY_COMPARE(popupSenders(), QStringList{u"Kim"_s});
        QTest::qWait(500);
        QVERIFY(!QFile::exists(startedMark(notificationsService)));
        QVERIFY(!QFile::exists(startedMark(portalService)));
    }

    void followsInhibited()
    {
        FakeNotifications service(otherProgram());
        QVERIFY(service.publish(true));
        DoNotDisturb dnd;
        QSignalSpy changed(&dnd, &DoNotDisturb::changed);
        dnd.start(QDBusConnection::sessionBus());
        QVERIFY(!dnd.quiet()); // nothing is waited for
        QTRY_VERIFY(dnd.quiet());

        QVERIFY(service.setInhibited(false));
        QTRY_VERIFY(!dnd.quiet());
        QVERIFY(service.setInhibited(true));
        QTRY_VERIFY(dnd.quiet());
        QCOMPARE(changed.size(), 3);
    }

    // An absent service asks for nothing; one that comes later is asked, and
    // one that goes leaves no quiet behind.
    void serviceComesAndGoes()
    {
        DoNotDisturb dnd;
        dnd.start(QDBusConnection::sessionBus());
        QDBusConnection program = otherProgram();
        FakeNotifications service(program);
        QVERIFY(service.publish(true));
        QTRY_VERIFY(dnd.quiet());
        QVERIFY(program.unregisterService(notificationsService));
        QTRY_VERIFY(!dnd.quiet());
    }

    void ignoresOthersSpeakingForTheService()
    {
        FakeNotifications service(otherProgram());
        QVERIFY(service.publish(false));
        DoNotDisturb dnd;
        dnd.start(QDBusConnection::sessionBus());
        QDBusConnection intruder = otherProgram();
        QVERIFY(announceInhibited(intruder, true));
        QTest::qWait(300);
        QVERIFY(!dnd.quiet());
        QVERIFY(service.setInhibited(true)); // the owner is heard
        QTRY_VERIFY(dnd.quiet());
    }

    void followsShowBanners()
    {
        FakePortal portal(otherProgram());
        portal.showBanners = false;
        QVERIFY(portal.publish());
        DoNotDisturb dnd;
        dnd.start(QDBusConnection::sessionBus());
        QTRY_VERIFY(dnd.quiet());
        QVERIFY(portal.change(u"show-in-lock-screen"_s, true)); // another key changes nothing
        QTest::qWait(300);
        QVERIFY(dnd.quiet());
        QVERIFY(portal.change(u"show-banners"_s, true));
        QTRY_VERIFY(!dnd.quiet());
    }

    // An answer that arrives after a newer change is not taken.
    void lateAnswerIsStale()
    {
        FakePortal portal(otherProgram());
        portal.hold = true;
        QVERIFY(portal.publish());
        DoNotDisturb dnd;
        dnd.start(QDBusConnection::sessionBus());
        QTRY_COMPARE(portal.reads, 1);
        QVERIFY(portal.change(u"show-banners"_s, false));
        QTRY_VERIFY(dnd.quiet());
        QVERIFY(portal.answerHeld(true));
        QTest::qWait(300);
        QVERIFY(dnd.quiet());
    }

    // A service that never answers leaves the client not quiet and free.
    void unansweredCallEnds()
    {
        FakePortal portal(otherProgram());
        portal.hold = true;
        QVERIFY(portal.publish());
        DoNotDisturb dnd;
        dnd.setCallTimeout(200);
        dnd.start(QDBusConnection::sessionBus());
        QTRY_COMPARE(portal.reads, 1);
        QTest::qWait(400);
        QVERIFY(!dnd.quiet());
        QVERIFY(portal.change(u"show-banners"_s, false));
        QTRY_VERIFY(dnd.quiet());
    }

    // Without a notification service: sound and our popup; while the desktop
    // asks for quiet (here GNOME's banners, read through the portal) neither,
    // the window still on the taskbar and flashing. Followed both ways while
    // the client runs.
    void doNotDisturbSilencesArrivals()
    {
        FakePortal portal(otherProgram());
        QVERIFY(portal.publish());
        Window w;
        QVERIFY(w.signIn());

        QVERIFY(w.deliver("H:ab12:hi"));
        QTRY_COMPARE(w.sounds(), 1);
        QTRY_COMPARE(popupSenders(), QStringList{u"Kim"_s});
        closePopups();

        QVERIFY(portal.change(u"show-banners"_s, false));
        QTRY_VERIFY(w.form->doNotDisturb().quiet());
        QVERIFY(w.deliver("H:cd34:yo"));
        QTRY_VERIFY(w.form->FindSession("cd34") && w.form->FindSession("cd34")->isVisible());
        TSessionForm *lee = w.form->FindSession("cd34");
        QVERIFY(lee->isMinimized());
        QVERIFY(lee->Timer->isActive());
        QTest::qWait(300);
        QCOMPARE(w.sounds(), 1);
        QCOMPARE(popupSenders(), QStringList());

        QVERIFY(portal.change(u"show-banners"_s, true));
        QTRY_VERIFY(!w.form->doNotDisturb().quiet());
        lee->close();
        QVERIFY(w.deliver("H:cd34:again"));
        QTRY_COMPARE(w.sounds(), 2);
        QTRY_COMPARE(popupSenders(), QStringList{u"Lee"_s});
    }

    // What the service is handed for an arrival, exactly. The desktop's
    // quiet keeps only our tone away (the service keeps the notice and its
    // own do-not-disturb); a muted contact is announced by nothing.
    void notifyArguments_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("inhibited");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("body"); // null: no Notify
        QTest::addColumn<int>("sounds");
        const QStringList plain{u"actions"_s, u"body"_s};
        const QStringList markup{u"actions"_s, u"body"_s, u"body-markup"_s};
        QTest::newRow("plain body") << plain << false << false << u"<b>hi</b> & bye\nnext"_s << 1;
        QTest::newRow("body markup: escaped")
            << markup << false << false << u"&lt;b&gt;hi&lt;/b&gt; &amp; bye\nnext"_s << 1;
        QTest::newRow("do not disturb: noticed, no tone") << plain << true << false << u"<b>hi</b> & bye\nnext"_s << 0;
        QTest::newRow("muted: nothing") << plain << false << true << QString() << 0;
    }

    void notifyArguments()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, inhibited);
        QFETCH(bool, muted);
        QFETCH(QString, body);
        QFETCH(int, sounds);
        FakeNotifications service(otherProgram());
        service.capabilities = capabilities;
        QVERIFY(service.publish(inhibited));
        Window w;
        if (muted)
            w.form->settings().Muted.insert("ab12");
        QVERIFY(w.signIn());
        QTRY_VERIFY(w.form->notifications().serviceInUse());
        QTRY_COMPARE(w.form->doNotDisturb().quiet(), inhibited);

        QVERIFY(w.deliver("H:ab12:<b>hi</b> & bye<br>next"));
        QTRY_VERIFY(w.form->FindSession("ab12") && w.form->FindSession("ab12")->isMinimized());
        if (body.isNull()) {
            QTest::qWait(300);
            QCOMPARE(service.notified.size(), 0);
        } else {
            QTRY_COMPARE(service.notified.size(), 1);
            const Notified &notice = service.notified[0];
            QCOMPARE(notice.appName, u"Brastovel"_s);
            QCOMPARE(notice.replacesId, 0u);
            QCOMPARE(notice.icon, u"org.brastovel.Brastovel"_s);
            QCOMPARE(notice.summary, u"Kim"_s);
            QCOMPARE(notice.body, body);
            QCOMPARE(notice.actions, (QStringList{u"default"_s, u"대화창 열기"_s}));
            QCOMPARE(notice.hints, (QVariantMap{{u"category"_s, u"im.received"_s},
                                                {u"desktop-entry"_s, u"org.brastovel.Brastovel"_s},
                                                {u"suppress-sound"_s, true}}));
            QCOMPARE(notice.timeout, -1);
        }
        QTRY_COMPARE(w.sounds(), sounds);
        QTest::qWait(300);
        QCOMPARE(w.sounds(), sounds);
        QCOMPARE(popupSenders(), QStringList());
    }

    // Where no service answers GetCapabilities within 2 s our popup stands
    // in, unless the desktop asks for quiet.
    void fallbackPopup_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("bannersOff");
        QTest::addColumn<QStringList>("popups");
        QTest::newRow("no service") << u"none"_s << false << QStringList{u"Kim"_s};
        QTest::newRow("service refuses") << u"refuses"_s << false << QStringList{u"Kim"_s};
        QTest::newRow("service answers after 2.5 s") << u"slow"_s << false << QStringList{u"Kim"_s};
        QTest::newRow("no service, desktop quiet") << u"none"_s << true << QStringList();
    }

    void fallbackPopup()
    {
        QFETCH(QString, service);
        QFETCH(bool, bannersOff);
        QFETCH(QStringList, popups);
        std::unique_ptr<FakeNotifications> notifications;
        if (service != u"none"_s) {
            notifications = std::make_unique<FakeNotifications>(otherProgram());
            notifications->refuse = service == u"refuses"_s;
            notifications->answerDelayMs = service == u"slow"_s ? 2500 : 0;
            QVERIFY(notifications->publish(false));
        }
        FakePortal portal(otherProgram());
        portal.showBanners = !bannersOff;
        QVERIFY(portal.publish());
        Window w;
        QVERIFY(w.signIn());
        QTRY_COMPARE(w.form->doNotDisturb().quiet(), bannersOff);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(w.deliver("H:ab12:hi"));
        QTRY_COMPARE_WITH_TIMEOUT(popupSenders(), popups, 4000);
        // A late answer does not bring the service back into use.
        QTest::qWait(qMax<qint64>(0, 3000 - clock.elapsed()));
        QCOMPARE(popupSenders(), popups);
        // Where the window marks arrivals (X11), the tray names none.
        QCOMPARE(named<QSystemTrayIcon>(*w.form, "spTrayIcon1")->toolTip(), u"Brastovel"_s);
        QVERIFY(!w.contact(u"Kim"_s)->font(0).bold());
        QVERIFY(!w.form->notifications().serviceInUse());
        if (notifications)
            QCOMPARE(notifications->notified.size(), 0);
    }

    // A service that appears later is used; one that goes is not.
    void serviceComesLater()
    {
        Window w;
        QVERIFY(w.signIn());
        QVERIFY(w.deliver("H:ab12:first"));
        QTRY_COMPARE(popupSenders(), QStringList{u"Kim"_s});
        closePopups();

        QDBusConnection program = otherProgram();
        FakeNotifications service(program);
        QVERIFY(service.publish(false));
        QTRY_VERIFY(w.form->notifications().serviceInUse());
        QVERIFY(w.deliver("H:cd34:second"));
        QTRY_COMPARE(service.notified.size(), 1);
        QCOMPARE(service.notified[0].summary, u"Lee"_s);
        QCOMPARE(service.notified[0].body, u"second"_s);
        QCOMPARE(popupSenders(), QStringList());

        QVERIFY(program.unregisterService(notificationsService));
        QTRY_VERIFY(!w.form->notifications().serviceInUse());
        w.form->FindSession("ab12")->close();
        QVERIFY(w.deliver("H:ab12:third"));
        QTRY_COMPARE(popupSenders(), QStringList{u"Kim"_s});
        QCOMPARE(service.notified.size(), 1);
    }

    // One notice per contact: the next text replaces it, turning to the
    // window withdraws it. Once the service has closed it (as only its
    // owner can say), the next text makes a new one.
    void oneNoticePerContact()
    {
        FakeNotifications service(otherProgram());
        QVERIFY(service.publish(false));
        Window w;
        QVERIFY(w.signIn());
        QTRY_VERIFY(w.form->notifications().serviceInUse());

        QVERIFY(w.deliver("H:ab12:one"));
        QTRY_COMPARE(service.notified.size(), 1);
        TSessionForm *kim = w.form->FindSession("ab12");
        kim->close(); // hidden again, the notice kept
        QDBusConnection intruder = otherProgram();
        QVERIFY(FakeNotifications::sendSignal(intruder, u"NotificationClosed"_s, {1u, 2u}));
        QTest::qWait(200);
        QVERIFY(w.deliver("H:ab12:two"));
        QTRY_COMPARE(service.notified.size(), 2);
        QCOMPARE(service.notified[1].replacesId, 1u);
        QCOMPARE(service.notified[1].body, u"two"_s);
        QVERIFY(w.deliver("H:cd34:yo"));
        QTRY_COMPARE(service.notified.size(), 3);
        QCOMPARE(service.notified[2].replacesId, 0u);
        QVERIFY(service.closed.isEmpty());

        TSessionForm *lee = w.form->FindSession("cd34");
        lee->close();
        QVERIFY(service.emitSignal(u"NotificationClosed"_s, {3u, 2u})); // dismissed by the user
        QTest::qWait(200);
        QVERIFY(w.deliver("H:cd34:again"));
        QTRY_COMPARE(service.notified.size(), 4);
        QCOMPARE(service.notified[3].replacesId, 0u);

        named<ContactTree>(*w.form, "TVuserlist")->setCurrentItem(w.contact(u"Kim"_s));
        named<QAction>(*w.form, "actSendText")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(kim));
        QTRY_COMPARE(service.closed, QList<uint>{1});
    }

    // The default action of our notice opens the window, activated with the
    // token the owner of the name sent for it; signals of other programs,
    // for notices not ours or for other actions change nothing.
    void actionOpensWindow_data()
    {
        QTest::addColumn<bool>("ownersToken");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("used");
        QTest::newRow("the owner's token") << true << u"token-1"_s << QByteArray("token-1");
        QTest::newRow("a token from another program") << false << u"token-1"_s << QByteArray();
        QTest::newRow("the owner's, not a token") << true << u"token 1"_s << QByteArray();
    }

    void actionOpensWindow()
    {
        QFETCH(bool, ownersToken);
        QFETCH(QString, token);
        QFETCH(QByteArray, used);
        FakeNotifications service(otherProgram());
        QVERIFY(service.publish(false));
        Window w;
        QVERIFY(w.signIn());
        QTRY_VERIFY(w.form->notifications().serviceInUse());
        QVERIFY(w.deliver("H:ab12:hi"));
        QTRY_COMPARE(service.notified.size(), 1);
        TSessionForm *kim = w.form->FindSession("ab12");
        QVERIFY(kim->isMinimized());
        TokenAtStateChange seen(*kim);

        QDBusConnection intruder = otherProgram();
        const QVariantList sent{1u, token};
        QVERIFY(ownersToken ? service.emitSignal(u"ActivationToken"_s, sent)
                            : FakeNotifications::sendSignal(intruder, u"ActivationToken"_s, sent));
        QVERIFY(FakeNotifications::sendSignal(intruder, u"ActionInvoked"_s, {1u, u"default"_s}));
        QVERIFY(service.emitSignal(u"ActionInvoked"_s, {7u, u"default"_s}));
        QVERIFY(service.emitSignal(u"ActionInvoked"_s, {1u, u"other"_s}));
        QTest::qWait(300);
        QVERIFY(kim->isMinimized());
        QVERIFY(seen.tokens.isEmpty());

        QVERIFY(service.emitSignal(u"ActionInvoked"_s, {1u, u"default"_s}));
        QTRY_VERIFY(!kim->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(kim));
        QVERIFY(!seen.tokens.isEmpty());
        QCOMPARE(seen.tokens.first(), used);
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        QTRY_COMPARE(service.closed, QList<uint>{1}); // withdrawn as the window became active
    }

    // The service's word on a notice can come before its answer naming the
    // notice: the choice waits for the id instead of being lost.
    void actionBeforeTheAnswer()
    {
        FakeNotifications service(otherProgram());
        service.chooseBeforeAnswer = true;
        QVERIFY(service.publish(false));
        Window w;
        QVERIFY(w.signIn());
        QTRY_VERIFY(w.form->notifications().serviceInUse());
        QVERIFY(w.deliver("H:ab12:hi"));
        TSessionForm *kim = nullptr;
        QTRY_VERIFY((kim = w.form->FindSession("ab12")));
        QTRY_VERIFY(!kim->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(kim));
        QTRY_COMPARE(service.closed, QList<uint>{1});
        QCOMPARE(service.notified.size(), 1);
    }

    // Where no window is mapped without the user (Wayland), no popup is
    // either: with no service the tree and the tray mark the arrival, the
    // tray's icon opens the oldest, the tree's entry its own; with a service
    // the notice alone marks it.
    void marksWithoutWindow_data()
    {
        QTest::addColumn<bool>("service");
        QTest::newRow("no service: tray and tree") << false;
        QTest::newRow("a service: its notices only") << true;
    }

    void marksWithoutWindow()
    {
        QFETCH(bool, service);
        std::unique_ptr<FakeNotifications> notifications;
        if (service) {
            notifications = std::make_unique<FakeNotifications>(otherProgram());
            QVERIFY(notifications->publish(false));
        }
        Window w;
        ArrivalNotices notices = w.form->conversations().arrivalNotices();
        notices.windowMarksArrivals = false;
        w.form->conversations().setArrivalNotices(notices);
        QVERIFY(w.signIn());
        if (service)
            QTRY_VERIFY(w.form->notifications().serviceInUse());
        auto *tree = named<ContactTree>(*w.form, "TVuserlist");
        auto *icon = named<QSystemTrayIcon>(*w.form, "spTrayIcon1");
        const QString client = QDBusConnection::sessionBus().baseService();
        QDBusConnection host = otherProgram();

        QVERIFY(w.deliver("H:ab12:one"));
        QVERIFY(w.deliver("H:cd34:<b>yo</b>"));
        QVERIFY(w.deliver("H:ab12:two"));
        QTRY_VERIFY(w.form->FindSession("ab12") && w.form->FindSession("cd34"));
        TSessionForm *kim = w.form->FindSession("ab12");
        TSessionForm *lee = w.form->FindSession("cd34");
        if (service) {
            QTRY_COMPARE(notifications->notified.size(), 3);
            QTest::qWait(300);
            QCOMPARE(icon->toolTip(), u"Brastovel"_s);
            QCOMPARE(accessibleDescription(*tree, u"Kim"_s), QString());
            QVERIFY(!w.contact(u"Kim"_s)->font(0).bold());
        } else {
            const QString marked = u"Brastovel - 새 메시지 3개: Kim, Lee"_s;
            QTRY_COMPARE_WITH_TIMEOUT(icon->toolTip(), marked, 4000);
            QCOMPARE(itemToolTip(host, client), marked + u"|"_s);
            QCOMPARE(accessibleDescription(*tree, u"Kim"_s), u"읽지 않은 메시지 2개"_s);
            QCOMPARE(accessibleDescription(*tree, u"Lee"_s), u"읽지 않은 메시지 1개"_s);
            QVERIFY(w.contact(u"Kim"_s)->font(0).bold());
        }
        QCOMPARE(popupSenders(), QStringList());
        QVERIFY(!kim->isVisible() && !lee->isVisible());
        if (service)
            return;

        // The tray menu's entry still means the main window.
        w.form->hide();
        named<QAction>(*w.form, "actRestore")->trigger();
        QTRY_VERIFY(w.form->isVisible());
        QVERIFY(!kim->isVisible());

        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(QTest::qWaitForWindowActive(kim));
        QCOMPARE(icon->toolTip(), u"Brastovel - 새 메시지 1개: Lee"_s);
        QCOMPARE(accessibleDescription(*tree, u"Kim"_s), QString());
        QVERIFY(!w.contact(u"Kim"_s)->font(0).bold());
        QVERIFY(!lee->isVisible());

        tree->setCurrentItem(w.contact(u"Lee"_s));
        named<QAction>(*w.form, "actSendText")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(lee));
        QCOMPARE(icon->toolTip(), u"Brastovel"_s);
        QCOMPARE(itemToolTip(host, client), u"Brastovel|"_s);
        QCOMPARE(accessibleDescription(*tree, u"Lee"_s), QString());

        // An open window the user is not in is marked too, until it is active again.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(w.deliver("H:cd34:again"));
        QTRY_COMPARE(icon->toolTip(), u"Brastovel - 새 메시지 1개: Lee"_s);
        lee->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(lee));
        QTRY_COMPARE(icon->toolTip(), u"Brastovel"_s);
        elsewhere.close();

        // Nothing unread: the icon brings the main window back, as before.
        w.form->hide();
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(w.form->isVisible());
    }

    // A host that may hand over the focus provides the compositor's token
    // before Activate: that activation carries it, once; what is not a token
    // is not passed on.
    void providedActivationToken_data()
    {
        QTest::addColumn<QString>("provided");
        QTest::addColumn<QByteArray>("used");
        QTest::newRow("a token") << u"sway-1a2b"_s << QByteArray("sway-1a2b");
        QTest::newRow("a blank inside") << u"a b"_s << QByteArray();
        QTest::newRow("not ASCII") << u"토큰"_s << QByteArray();
        QTest::newRow("too long") << QString(257, u'x') << QByteArray();
    }

    void providedActivationToken()
    {
        QFETCH(QString, provided);
        QFETCH(QByteArray, used);
        Window w;
        auto *item = w.form->findChild<StatusNotifierItem *>();
        QVERIFY(item);
        QList<QByteArray> activations;
        connect(item, &StatusNotifierItem::activated, this,
                [&activations](const WindowActivation::Tokens &tokens) { activations.append(tokens.activationToken); });
        QTRY_VERIFY(QDBusConnection::sessionBus().objectRegisteredAt(u"/StatusNotifierItem"_s));
        QDBusConnection host = otherProgram();
        const auto call = [&](const QString &method, const QVariantList &arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), u"/StatusNotifierItem"_s,
                                               u"org.kde.StatusNotifierItem"_s, method);
            message.setArguments(arguments);
            return host.call(message, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
        };
        QVERIFY(call(u"ProvideXdgActivationToken"_s, {provided}));
        QVERIFY(call(u"Activate"_s, {0, 0}));
        QVERIFY(call(u"Activate"_s, {0, 0}));
        QTRY_COMPARE(activations, (QList<QByteArray>{used, QByteArray()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    }

    // dunst, a notification daemon from Debian, on the test's bus and X
    // server: it shows the arrival, its default action (dunstctl action)
    // opens the window, and the notice withdrawn then is in its history
    // with the nickname and the text.
    void dunstShowsAndOpens()
    {
        const QString dunst = QStandardPaths::findExecutable(u"dunst"_s);
        const QString dunstctl = QStandardPaths::findExecutable(u"dunstctl"_s);
        QVERIFY2(!dunst.isEmpty() && !dunstctl.isEmpty(), "dunst is not installed (package dunst)");
        QProcess daemon;
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(dunst, {});
        QVERIFY(daemon.waitForStarted());
        const auto stop = qScopeGuard([&daemon] {
            daemon.terminate();
            daemon.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(notificationsService).value(), 5000);
        const auto ctl = [&dunstctl](const QStringList &arguments) {
            QProcess run;
            run.start(dunstctl, arguments);
            return run.waitForFinished(20000) ? run.readAllStandardOutput().trimmed() : QByteArray("(no answer)");
        };

        Window w;
        QVERIFY(w.signIn());
        QTRY_VERIFY(w.form->notifications().serviceInUse());
        QVERIFY(w.deliver("H:ab12:<b>hi</b> & bye"));
        // A loaded machine (a parallel run) keeps dunst and its bus waiting for seconds.
        QTRY_COMPARE_WITH_TIMEOUT(ctl({u"count"_s, u"displayed"_s}), QByteArray("1"), 20000);
        TSessionForm *kim = w.form->FindSession("ab12");
        QVERIFY(kim->isMinimized());

        // dunst may count a notice before it takes actions on it: asked
        // again while the notice is still shown and the window still waits.
        for (int attempt = 0; attempt < 4 && kim->isMinimized(); ++attempt) {
            if (attempt > 0 && ctl({u"count"_s, u"displayed"_s}) != QByteArray("1"))
                break;
            QCOMPARE(ctl({u"action"_s, u"0"_s}), QByteArray());
            if (QTest::qWaitFor([&] { return !kim->isMinimized(); }, 5000))
                break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!kim->isMinimized(), 20000);
        QVERIFY(QTest::qWaitForWindowActive(kim, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(ctl({u"count"_s, u"displayed"_s}), QByteArray("0"), 20000);

        const QJsonArray history =
            QJsonDocument::fromJson(ctl({u"history"_s})).object().value(u"data"_s).toArray().at(0).toArray();
        QCOMPARE(history.size(), 1);
        const QJsonObject notice = history.at(0).toObject();
        const auto field = [&notice](const QString &name) {
            return notice.value(name).toObject().value(u"data"_s).toString();
        };
        QCOMPARE(field(u"appname"_s), u"Brastovel"_s);
        QCOMPARE(field(u"summary"_s), u"Kim"_s);
        // dunst reads markup in bodies: the text arrives escaped, to be shown as typed.
        QCOMPARE(field(u"body"_s), u"&lt;b&gt;hi&lt;/b&gt; &amp; bye"_s);
        QCOMPARE(field(u"category"_s), u"im.received"_s);
    }

    // The contact menu's entry mutes that contact alone, at once in the
    // settings file and after a restart.
    void muteFromContactMenu()
    {
        const QString iniPath = SettingsLocation::forCurrentUser().iniPath;
        {
            Window w;
            QVERIFY(w.signIn());
            QMenu *menu = w.openMenu(u"Kim"_s);
            auto *mute = named<QAction>(*w.form, "actMuteUser");
            QVERIFY(menu->actions().contains(mute));
            QVERIFY(mute->isEnabled() && mute->isCheckable() && !mute->isChecked());
            mute->trigger();
            menu->hide();
            QCOMPARE(QSettings(iniPath, QSettings::IniFormat).value(u"Muted/ab12"_s).toString(), u"1"_s);

            menu = w.openMenu(u"Kim"_s);
            QVERIFY(mute->isChecked());
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(saveScreenshot(*menu, u"contact-mute"_s));
            menu->hide();
            w.openMenu(u"Lee"_s)->hide();
            QVERIFY(!mute->isChecked());

            QVERIFY(w.deliver("H:ab12:hi"));
            QTRY_VERIFY(w.form->FindSession("ab12") && w.form->FindSession("ab12")->isVisible());
            TSessionForm *kim = w.form->FindSession("ab12");
            QVERIFY(kim->isMinimized() && kim->Timer->isActive());
            QVERIFY(w.deliver("H:cd34:yo"));
            QTRY_COMPARE(w.sounds(), 1); // Lee's
            QTRY_COMPARE(popupSenders(), QStringList{u"Lee"_s});
        }
        {
            Window w;
            QCOMPARE(w.form->settings().Muted, QSet<QByteArray>{"ab12"});
            QVERIFY(w.signIn());
            w.openMenu(u"Kim"_s)->hide();
            auto *mute = named<QAction>(*w.form, "actMuteUser");
            QVERIFY(mute->isChecked());
            mute->trigger(); // unmuted
            QVERIFY(!QSettings(iniPath, QSettings::IniFormat).contains(u"Muted/ab12"_s));
        }
    }

    // User ports are code page 949 bytes; whatever they hold comes back.
    void mutedPortsKeepTheirBytes()
    {
        QTemporaryDir folder;
        const SettingsLocation location{folder.filePath(u"Brastovel.ini"_s), folder.filePath(u"autostart.desktop"_s),
                                        u"/usr/bin/brastovel"_s};
        const QSet<QByteArray> ports{"ab12", "\xb1\xe8 \xb9\xce/\\x", "%41", "a=b;c,d", "[Option]"};
        ClientSettings saved;
        saved.Muted = ports;
        SettingsStore store(location, "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz");
        store.SaveMuted(saved);
        QVERIFY(!store.writeFailureNotice());

        ClientSettings loaded;
        QWidget window;
        ArrivalSoundPlayer player;
        SettingsStore(location, "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz")
            .LoadSettings(loaded, window, player, u"http://127.0.0.1:1"_s, 1);
        QCOMPARE(loaded.Muted, ports);
        QFile file(location.iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("[Muted]\n"));
        QVERIFY(text.contains("\nab12=1\n")); // readable where it can be
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestQuiet>(argc, argv);
}

#include "tst_quiet.moc"
