// The built client on a real X server as a desktop user meets it: tray
// hosts (XEmbed and status-notifier) that start after the client and end
// again, a second start of the program, and start-ups whose update cannot
// be had.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "WaitFor.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <functional>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);

xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// What the window manager would send for the window's close button.
void requestClose(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x11(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(x11());
}

bool viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(x11(), xcb_get_window_attributes(x11(), window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return result;
}

// Without a window manager every top-level window is a child of the root;
// only a tray host takes one in.
bool docked(xcb_window_t window)
{
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(x11(), xcb_query_tree(x11(), window), nullptr);
    const bool result = reply && reply->parent != reply->root;
    free(reply);
    return result;
}

// The process's windows, all of them or those whose title matches.
QList<xcb_window_t> windowsOf(qint64 pid, const QString &title = {})
{
    QStringList arguments{u"search"_s, u"--all"_s, u"--pid"_s, QString::number(pid)};
    if (!title.isEmpty())
        arguments.append(u"--name"_s);
    arguments.append(title);
    QList<xcb_window_t> windows;
    for (const QString &id : DemoAccount::xdotool(arguments))
        windows.append(xcb_window_t(id.toULong()));
    return windows;
}

// The windows titled "Brastovel" that are on screen: the main window and
// the program's notices.
int shownBrastovelWindows(qint64 pid)
{
    int count = 0;
    for (const xcb_window_t window : windowsOf(pid, u"^Brastovel$"_s))
        count += viewable(window) ? 1 : 0;
    return count;
}

bool iconDocked(qint64 pid)
{
    for (const xcb_window_t window : windowsOf(pid)) {
        if (docked(window) && viewable(window))
            return true;
    }
    return false;
}

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;

// The entries of a dbusmenu layout ((ia{sv}av)) under its root, as their
// ids and labels ("-" for a separator).
QList<std::pair<int, QString>> menuEntries(const QDBusArgument &root)
{
    QList<std::pair<int, QString>> entries;
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument entry = child.variant().value<QDBusArgument>();
        entry.beginStructure();
        entry >> id >> properties;
        entry.beginArray();
        while (!entry.atEnd()) {
            QDBusVariant grandchild;
            entry >> grandchild;
        }
        entry.endArray();
        entry.endStructure();
        entries.append(
            {id, properties.value(u"type"_s) == u"separator"_s ? u"-"_s : properties.value(u"label"_s).toString()});
    }
    root.endArray();
    root.endStructure();
    return entries;
}

// The colours in the picture of a window: one for a bar that shows nothing.
int coloursIn(xcb_window_t window)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y));
    }
    return int(colours.size());
}

// A private session bus with the status-notifier watcher and host from
// Debian (status-notifier-watcher, gtk-sni-tray-standalone) on it, each
// started when the test says.
struct StatusNotifierDesktop
{
    PrivateSessionBus bus;
    QDBusConnection session{QString()};
    QProcessEnvironment environment;
    QString error;

    // base: the environment of every program started on the bus.
    bool start(QProcessEnvironment base)
    {
        for (const QString &program : {u"status-notifier-watcher"_s, u"gtk-sni-tray-standalone"_s}) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                error = u"status-notifier-watcher and gtk-sni-tray-standalone are needed (packages "
                        "haskell-status-notifier-item-utils and haskell-gtk-sni-tray-utils, scripts/packages.txt)"_s;
                return false;
            }
        }
        if (!bus.start()) {
            error = bus.error();
            return false;
        }
        session = QDBusConnection::connectToBus(QString::fromLatin1(bus.address()), u"tray"_s);
        environment = std::move(base);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromLatin1(bus.address()));
        error = u"the test cannot reach its own bus"_s;
        return session.isConnected();
    }

    ~StatusNotifierDesktop() { QDBusConnection::disconnectFromBus(u"tray"_s); }

    bool startWatcher(QProcess &watcher) { return run(watcher, u"status-notifier-watcher"_s, {}); }
    bool startHost(QProcess &host) { return run(host, u"gtk-sni-tray-standalone"_s, {u"--bottom"_s}); }

    QVariant watcherProperty(const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(watcherService, u"/StatusNotifierWatcher"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << watcherService << name;
        const QDBusMessage reply = session.call(get, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QStringList items() const { return watcherProperty(u"RegisteredStatusNotifierItems"_s).toStringList(); }

    // The registered items whose bus name belongs to the process pid.
    QStringList itemsOf(qint64 pid) const
    {
        QStringList found;
        for (const QString &item : items()) {
            QDBusMessage owner =
                QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                               u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
            owner << item.section(u'/', 0, 0);
            const QDBusMessage reply = session.call(owner, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().constFirst().toLongLong() == pid)
                found.append(item);
        }
        return found;
    }

    // The middle of the first icon in the host's bar, which starts at its
    // left end and is as wide as the bar is high.
    static QPoint firstIcon(const QProcess &host)
    {
        for (const xcb_window_t bar : windowsOf(host.processId())) {
            if (!viewable(bar))
                continue;
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), bar), nullptr);
            const QPoint middle =
                geometry ? QPoint(geometry->x + geometry->height / 2, geometry->y + geometry->height / 2) : QPoint();
            free(geometry);
            return middle;
        }
        return {};
    }

    // The host's bar is one colour while it shows nothing.
    static bool barShowsAnIcon(const QProcess &host)
    {
        for (const xcb_window_t bar : windowsOf(host.processId())) {
            if (viewable(bar) && coloursIn(bar) > 1)
                return true;
        }
        return false;
    }

private:
    bool run(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        error = process.errorString();
        return process.waitForStarted(10000);
    }
};

struct OwnedProcess : QProcess
{
    ~OwnedProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

} // namespace

class TestWindowEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_configHome;
    QTemporaryDir m_runtimeDir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, m_configHome.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeDir.path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        return environment;
    }

    void startClient(QProcess &client, const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment)
    {
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(program, arguments);
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
    }

    void startClient(QProcess &client, const QString &program, const QStringList &arguments)
    {
        startClient(client, program, arguments, environment());
    }

    // The main window, once it is on screen.
    xcb_window_t mainWindow(const QProcess &client)
    {
        QList<xcb_window_t> windows;
        waitFor(
            [&] {
                windows = windowsOf(client.processId(), u"^Brastovel$"_s);
                return windows.size() == 1 && viewable(windows.first());
            },
            30000);
        return windows.size() == 1 ? windows.first() : 0;
    }

    void startTray(QProcess &tray)
    {
        tray.setProcessEnvironment(environment());
        tray.setProcessChannelMode(QProcess::ForwardedChannels);
        tray.start(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"request"_s});
        QVERIFY2(tray.waitForStarted(10000), qPrintable(tray.errorString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"trayer"_s).isEmpty()
            || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            QFAIL("trayer and xdotool are needed (scripts/packages.txt)");
    }

    void trayHostAfterTheClientAndSecondStart()
    {
        OwnedProcess client;
        startClient(client, clientProgram, {u"/noau"_s});
        const xcb_window_t window = mainWindow(client);
        QVERIFY(window);

        // No tray yet: closing leaves the window on screen.
        requestClose(window);
        QTest::qWait(500);
        QVERIFY(viewable(window));
        QVERIFY(!iconDocked(client.processId()));

        // The tray host starts late: the icon docks, and closing hides the window.
        OwnedProcess tray;
        startTray(tray);
        QVERIFY2(waitFor([&] { return iconDocked(client.processId()); }, 15000), "the icon did not enter the tray");
        requestClose(window);
        QVERIFY2(waitFor([&] { return !viewable(window); }, 10000), "closing did not hide the window in the tray");

        // A second start brings it back and ends with 0.
        OwnedProcess second;
        startClient(second, clientProgram, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000), "the second start did not show the window");
        QCOMPARE(client.state(), QProcess::Running);

        // The tray host ends while the window is hidden there: it comes back.
        requestClose(window);
        QVERIFY(waitFor([&] { return !viewable(window); }, 10000));
        tray.kill();
        QVERIFY(tray.waitForFinished(10000));
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000), "the window stayed hidden without a tray");
        QVERIFY(!iconDocked(client.processId()));
        QCOMPARE(client.state(), QProcess::Running);
    }

    // A status-notifier watcher and host (a pure one, as waybar is) that
    // start after the client: Qt's icon never reaches them, the client's own
    // item does. The window hides only once a host shows the item.
    void statusNotifierHostAfterTheClient()
    {
        StatusNotifierDesktop desktop;
        QVERIFY2(desktop.start(environment()), qPrintable(desktop.error));

        OwnedProcess client;
        startClient(client, clientProgram, {u"/noau"_s}, desktop.environment);
        const xcb_window_t window = mainWindow(client);
        QVERIFY(window);
        const QString item = u"org.kde.StatusNotifierItem-%1-brastovel"_s.arg(client.processId());

        // No tray at all: closing leaves the window on screen (minimized).
        requestClose(window);
        QTest::qWait(500);
        QVERIFY(viewable(window));

        // A watcher without a host takes the item, but nothing shows it yet.
        OwnedProcess watcher;
        QVERIFY2(desktop.startWatcher(watcher), qPrintable(desktop.error));
        QVERIFY2(waitFor([&] { return desktop.items().contains(item); }, 15000),
                 "the client's item did not register with the watcher");
        QCOMPARE(desktop.watcherProperty(u"IsStatusNotifierHostRegistered"_s), QVariant(false));
        requestClose(window);
        QTest::qWait(1500);
        QVERIFY2(viewable(window), "the window hid with no host to show its icon");

        // The host comes and draws the item in its bar.
        OwnedProcess host;
        QVERIFY2(desktop.startHost(host), qPrintable(desktop.error));
        QVERIFY2(waitFor([&] { return desktop.barShowsAnIcon(host); }, 15000), "the host's bar shows no icon");
        QVERIFY(saveScreenScreenshot(u"tray-late-status-notifier"_s));

        requestClose(window);
        QVERIFY2(waitFor([&] { return !viewable(window); }, 10000), "closing did not hide the window in the tray");

        // The host's click on the item brings it back.
        QDBusMessage activate = QDBusMessage::createMethodCall(item, u"/StatusNotifierItem"_s,
                                                               u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
        activate << 0 << 0;
        QCOMPARE(desktop.session.call(activate, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000), "Activate did not show the window");

        // The host draws the tray menu itself; its first entry opens the window.
        QDBusMessage getLayout =
            QDBusMessage::createMethodCall(item, u"/MenuBar"_s, u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
        getLayout << 0 << -1 << QStringList();
        const QDBusMessage layout = desktop.session.call(getLayout, QDBus::Block, 5000);
        QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(layout.arguments().size(), 2);
        const QList<std::pair<int, QString>> entries = menuEntries(layout.arguments().at(1).value<QDBusArgument>());
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).second, u"Brastovel 열기(_O)"_s);
        QCOMPARE(entries.at(1).second, u"-"_s);
        QCOMPARE(entries.at(2).second, u"종료(_X)"_s);

        // The same through the host: a click on its icon, and its menu's
        // first entry chosen by keyboard.
        const QPoint icon = desktop.firstIcon(host);
        const QStringList pointAtIcon{u"mousemove"_s, QString::number(icon.x()), QString::number(icon.y())};
        requestClose(window);
        QVERIFY(waitFor([&] { return !viewable(window); }, 10000));
        DemoAccount::xdotool(pointAtIcon + QStringList{u"click"_s, u"1"_s});
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000),
                 "a click on the host's icon did not show the window");
        requestClose(window);
        QVERIFY(waitFor([&] { return !viewable(window); }, 10000));
        DemoAccount::xdotool(pointAtIcon + QStringList{u"click"_s, u"3"_s, u"sleep"_s, u"1"_s});
        QVERIFY(saveScreenScreenshot(u"tray-late-status-notifier-menu"_s));
        DemoAccount::xdotool({u"key"_s, u"Down"_s, u"sleep"_s, u"0.3"_s, u"key"_s, u"Return"_s});
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000),
                 "the host's menu entry 열기 did not show the window");

        // The host ends while the window is hidden there: it comes back.
        requestClose(window);
        QVERIFY(waitFor([&] { return !viewable(window); }, 10000));
        host.kill();
        QVERIFY(host.waitForFinished(10000));
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000), "the window stayed hidden without a host");
        QCOMPARE(client.state(), QProcess::Running);
    }

    // A host already there at start gets Qt's own icon, and only that: the
    // client's own item stays away. It stands in only while no host is there.
    void statusNotifierHostBeforeTheClient()
    {
        StatusNotifierDesktop desktop;
        QVERIFY2(desktop.start(environment()), qPrintable(desktop.error));
        OwnedProcess watcher;
        QVERIFY2(desktop.startWatcher(watcher), qPrintable(desktop.error));
        OwnedProcess host;
        QVERIFY2(desktop.startHost(host), qPrintable(desktop.error));
        QVERIFY(waitFor([&] { return desktop.watcherProperty(u"IsStatusNotifierHostRegistered"_s).toBool(); }, 15000));

        OwnedProcess client;
        startClient(client, clientProgram, {u"/noau"_s}, desktop.environment);
        const xcb_window_t window = mainWindow(client);
        QVERIFY(window);
        QVERIFY2(waitFor([&] { return desktop.itemsOf(client.processId()).size() == 1; }, 15000),
                 "the client registered no item");
        QVERIFY2(waitFor([&] { return desktop.barShowsAnIcon(host); }, 15000), "the host's bar shows no icon");
        requestClose(window);
        QVERIFY2(waitFor([&] { return !viewable(window); }, 10000), "closing did not hide the window in the tray");
        QTest::qWait(2 * 1000); // the client looks for a tray every second
        const QStringList items = desktop.itemsOf(client.processId());
        QCOMPARE(items.size(), 1);
        QVERIFY2(!items.first().endsWith(u"-brastovel"_s), qPrintable(items.first()));

        host.kill();
        QVERIFY(host.waitForFinished(10000));
        QVERIFY2(waitFor([&] { return viewable(window); }, 10000), "the window stayed hidden without a host");

        // The watcher stays: the client's own item waits there for the next
        // host, which then gets Qt's icon back, and only that.
        const QString ownItem = u"org.kde.StatusNotifierItem-%1-brastovel"_s.arg(client.processId());
        QVERIFY2(waitFor([&] { return desktop.items().contains(ownItem); }, 10000),
                 "the client's own item did not take over");
        OwnedProcess nextHost;
        QVERIFY2(desktop.startHost(nextHost), qPrintable(desktop.error));
        QVERIFY2(waitFor(
                     [&] {
                         const QStringList items = desktop.itemsOf(client.processId());
                         return items.size() == 1 && items.first() != ownItem;
                     },
                     15000),
                 qPrintable(desktop.itemsOf(client.processId()).join(u", "_s)));
        requestClose(window);
        QVERIFY2(waitFor([&] { return !viewable(window); }, 10000), "closing did not hide the window in the tray");
        QCOMPARE(client.state(), QProcess::Running);
    }

    // Start-ups whose update cannot be had still sign in by themselves and
    // say why in a notice of their own; the client does not end.
    void startUpWithoutItsUpdate_data()
    {
        QTest::addColumn<bool>("hostRefuses");
        QTest::newRow("update host refuses connections") << true;
        QTest::newRow("newer version, updater removed") << false;
    }

    void startUpWithoutItsUpdate()
    {
        QFETCH(bool, hostRefuses);
        DevServerProcess server(devServerProgram);
        QVERIFY2(server.start(hostRefuses ? QStringList() : QStringList{u"--offer-update"_s}),
                 qPrintable(server.error()));

        // An installation of its own, without the updater.
        QTemporaryDir installationDir;
        const QString installation = QFileInfo(installationDir.path()).canonicalFilePath();
        const QString client = installation + u"/brastovel"_s;
        QVERIFY(QFile::copy(clientProgram, client));
        QVERIFY(QFile::setPermissions(client, QFile::permissions(clientProgram)));
        quint16 updatePort = server.httpPort();
        if (hostRefuses) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            updatePort = closed.serverPort();
        }
        QVERIFY(DemoAccount::writeInstallationIni(installation, server.messagingPort(), server.httpPort()));
        QFile ini(installation + u"/installation.ini"_s);
        QVERIFY(ini.open(QIODevice::ReadWrite));
        const QByteArray text =
            ini.readAll().replace("UpdateHost=http://127.0.0.1:" + QByteArray::number(server.httpPort()),
                                  "UpdateHost=http://127.0.0.1:" + QByteArray::number(updatePort));
        QVERIFY(ini.resize(0) && ini.write(text) == text.size());
        ini.close();
        DemoAccount::seedMinji(m_configHome.path(), client);

        OwnedProcess first;
        startClient(first, client, {});
        const auto signedIn = [&] {
            return DemoAccount::answerAsPhone(server.httpPort(), DemoAccount::sujinPhone, u"들어왔어요"_s);
        };
        QVERIFY2(waitFor(signedIn, 60000), "the client did not sign in by itself");
        // The main window and the notice.
        QVERIFY2(waitFor([&] { return shownBrastovelWindows(first.processId()) == 2; }, 10000),
                 "no notice beside the main window");
        QCOMPARE(first.state(), QProcess::Running);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestWindowEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowendtoend.moc"
