// The built client on a Wayland desktop: a headless sway started by the test,
// with the client on Qt's Wayland platform and a session bus of the test's
// own, signed in at the built stand-in. An arrival is handed to the
// notification service (the test, on that bus) and leaves the focus with the
// window the user is in; with no service it maps no window either, and the
// tray's item names it, its activation with the host's token opening the
// conversation. A second start with a launcher's activation token raises the
// main window, and the window's saved place is not overwritten by the
// position Wayland does not report.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "WaitFor.h"
#include "tests/support/PrivateSessionBus.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <wayland-client.h>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);
// The user the desktop runs as when the test runs as root: sway, like a
// desktop, is not run by root.
const QString sessionUserName = u"brastovel-wayland"_s;

struct SessionUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
};

std::optional<SessionUser> lookUpUser(const QString &name)
{
    const passwd *entry = ::getpwnam(name.toLocal8Bit().constData());
    if (!entry)
        return std::nullopt;
    return SessionUser{entry->pw_uid, entry->pw_gid, name};
}

// The current user, or as root a user of the test's own, made when missing.
std::optional<SessionUser> sessionUser(QString &reason)
{
    if (::geteuid() != 0) {
        const passwd *entry = ::getpwuid(::geteuid());
        return SessionUser{::geteuid(), ::getegid(), entry ? QString::fromLocal8Bit(entry->pw_name) : QString()};
    }
    if (const auto user = lookUpUser(sessionUserName))
        return user;
    QProcess useradd;
    useradd.start(u"useradd"_s, {u"--system"_s, u"--user-group"_s, u"--no-create-home"_s, u"--shell"_s,
                                 u"/usr/sbin/nologin"_s, sessionUserName});
    if (!useradd.waitForFinished(30000) || useradd.exitStatus() != QProcess::NormalExit || useradd.exitCode() != 0) {
        reason = u"running as root, and useradd could not make the user %1 for the desktop: %2"_s.arg(
            sessionUserName, QString::fromLocal8Bit(useradd.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return lookUpUser(sessionUserName);
}

bool giveTo(const QString &path, const SessionUser &user)
{
    bool ok = ::chown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::chown(QFile::encodeName(it.next()).constData(), user.uid, user.gid) == 0 && ok;
    return ok;
}

// A process of the desktop's user, ended and reaped when the test leaves its scope.
struct UserProcess : QProcess
{
    UserProcess(const SessionUser &user, const QProcessEnvironment &environment)
    {
        setProcessEnvironment(environment);
        if (::geteuid() == 0) {
            setChildProcessModifier([uid = user.uid, gid = user.gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(127);
            });
        }
    }
    ~UserProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

// A window of sway's tree.
struct View
{
    qint64 id = 0; // sway's con_id
    qint64 pid = 0;
    QString name;
    bool focused = false;
    QRect window; // the client's own part of the view, without sway's border
};

void collectViews(const QJsonObject &node, QList<View> &views)
{
    if (node.contains(u"pid"_s)) {
        const QJsonObject rect = node.value(u"window_rect"_s).toObject();
        views.append({node.value(u"id"_s).toInteger(), node.value(u"pid"_s).toInteger(),
                      node.value(u"name"_s).toString(), node.value(u"focused"_s).toBool(),
                      QRect(rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(), rect.value(u"width"_s).toInt(),
                            rect.value(u"height"_s).toInt())});
    }
    for (const QString &list : {u"nodes"_s, u"floating_nodes"_s}) {
        for (const QJsonValue child : node.value(list).toArray())
            collectViews(child.toObject(), views);
    }
}

// Asks the compositor for an activation token, as a launcher does before it
// starts a program; empty when it gives none.
QByteArray requestActivationToken(const QString &socketPath)
{
    wl_display *display = wl_display_connect(QFile::encodeName(socketPath).constData());
    if (!display)
        return {};
    xdg_activation_v1 *activation = nullptr;
    static const wl_registry_listener registryListener{
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
                *static_cast<xdg_activation_v1 **>(data) =
                    static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {}};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &activation);
    wl_display_roundtrip(display);
    QByteArray token;
    if (activation) {
        static const xdg_activation_token_v1_listener tokenListener{
            [](void *data, xdg_activation_token_v1 *, const char *value) {
                *static_cast<QByteArray *>(data) = QByteArray(value);
            }};
        xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
        xdg_activation_token_v1_add_listener(request, &tokenListener, &token);
        xdg_activation_token_v1_commit(request);
        wl_display_roundtrip(display);
        xdg_activation_token_v1_destroy(request);
        xdg_activation_v1_destroy(activation);
    }
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return token;
}

bool loadsWaylandPlatform(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqwayland");
}

// The desktop's notification service, played by the test on the client's
// bus: it answers GetCapabilities and keeps what Notify hands it.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        QString summary;
        QString body;
    };
    QList<Notice> notified;

public Q_SLOTS:
    QStringList GetCapabilities() { return {u"actions"_s, u"body"_s}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notified.append({summary, body});
        return replacesId != 0 ? replacesId : uint(notified.size());
    }
    void CloseNotification(uint) {}
};

} // namespace

class TestWaylandEndToEnd : public QObject
{
    Q_OBJECT

    std::optional<SessionUser> m_user;
    QTemporaryDir m_root;
    QString m_runtimeDir;
    QString m_configHome;
    QString m_waylandSocket;
    std::unique_ptr<DevServerProcess> m_server;
    std::unique_ptr<UserProcess> m_sway;
    std::unique_ptr<UserProcess> m_client;
    std::unique_ptr<UserProcess> m_other; // a window of another program, that the user is in
    PrivateSessionBus m_bus;
    std::optional<QDBusConnection> m_busConnection; // the test's own, on the client's bus
    NotificationService m_notifications;

    QProcessEnvironment sessionEnvironment() const
    {
        QProcessEnvironment environment;
        // What the test's run sets for every program: the sanitizers'
        // suppressions; the session bus is the test's.
        for (const QString &name : {u"PATH"_s, u"LANG"_s, u"LSAN_OPTIONS"_s, u"TSAN_OPTIONS"_s}) {
            const QString value = QProcessEnvironment::systemEnvironment().value(name);
            if (!value.isEmpty())
                environment.insert(name, value);
        }
        environment.insert(u"HOME"_s, m_root.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, m_configHome);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeDir);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(m_bus.address()));
        return environment;
    }

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = sessionEnvironment();
        environment.insert(u"WAYLAND_DISPLAY"_s, QFileInfo(m_waylandSocket).fileName());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        return environment;
    }

    // swaymsg with arguments; its output, or none when it failed.
    std::optional<QByteArray> swaymsg(const QStringList &arguments)
    {
        const QStringList ipc = QDir(m_runtimeDir).entryList({u"sway-ipc.*.sock"_s}, QDir::System);
        if (ipc.size() != 1)
            return std::nullopt;
        QProcessEnvironment environment = sessionEnvironment();
        environment.insert(u"SWAYSOCK"_s, QDir(m_runtimeDir).filePath(ipc.first()));
        UserProcess process(*m_user, environment);
        process.start(u"swaymsg"_s, arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

    QList<View> views()
    {
        QList<View> found;
        if (const std::optional<QByteArray> tree = swaymsg({u"-t"_s, u"get_tree"_s}))
            collectViews(QJsonDocument::fromJson(*tree).object(), found);
        return found;
    }

    std::optional<View> focusedView()
    {
        for (const View &view : views()) {
            if (view.focused)
                return view;
        }
        return std::nullopt;
    }

    bool focusIsWith(qint64 pid, const QString &name = {})
    {
        const std::optional<View> view = focusedView();
        return view && view->pid == pid && (name.isEmpty() || view->name == name);
    }

    std::optional<View> mainWindow()
    {
        for (const View &view : views()) {
            if (view.pid == m_client->processId() && view.name == u"Brastovel"_s)
                return view;
        }
        return std::nullopt;
    }

    // The client's windows that sway maps, by title.
    QStringList clientWindows()
    {
        QStringList names;
        for (const View &view : views()) {
            if (view.pid == m_client->processId())
                names.append(view.name);
        }
        return names;
    }

    // The client's own connection to the bus.
    QString clientOnBus()
    {
        const QStringList names = m_busConnection->interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (name.startsWith(u':')
                && m_busConnection->interface()->servicePid(name).value() == uint(m_client->processId()))
                return name;
        }
        return {};
    }

    QDBusMessage callItem(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(clientOnBus(), u"/StatusNotifierItem"_s,
                                                           u"org.kde.StatusNotifierItem"_s, method);
        call.setArguments(arguments);
        return m_busConnection->call(call, QDBus::Block, 5000);
    }

    // The title of the ToolTip a tray host reads from the client's
    // status-notifier item, or what went wrong.
    QString itemToolTip()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(clientOnBus(), u"/StatusNotifierItem"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierItem"_s << u"ToolTip"_s;
        const QDBusMessage reply = m_busConnection->call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return u"(no answer: %1)"_s.arg(reply.errorMessage());
        // (sa(iiay)ss): the title is the third field.
        const QDBusArgument toolTip =
            reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
        QString iconName, title;
        toolTip.beginStructure();
        toolTip >> iconName;
        toolTip.beginArray();
        while (!toolTip.atEnd()) {
            int width = 0, height = 0;
            QByteArray argb;
            toolTip.beginStructure();
            toolTip >> width >> height >> argb;
            toolTip.endStructure();
        }
        toolTip.endArray();
        QString description;
        toolTip >> title >> description;
        // Each level's reader lives until its structure is ended.
        toolTip.endStructure();
        return title;
    }

    // The client's activation requests to the compositor, as WAYLAND_DEBUG wrote them.
    QByteArrayList activationRequests() const
    {
        QByteArrayList activations;
        for (const QByteArray &line : clientOutput().split('\n')) {
            if (line.contains("xdg_activation_v1@") && line.contains(".activate("))
                activations.append(line.trimmed());
        }
        return activations;
    }

    // The exit status of a second start of the client, given token.
    int startSecond(const QByteArray &token)
    {
        QProcessEnvironment environment = clientEnvironment();
        if (!token.isEmpty())
            environment.insert(u"XDG_ACTIVATION_TOKEN"_s, QString::fromLatin1(token));
        UserProcess second(*m_user, environment);
        second.start(m_client->program(), {});
        if (!second.waitForFinished(20000) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

    // Whether the main window's last configure from the compositor gives it
    // size and the client has acknowledged it. The main window's toplevel is
    // the first one the client names Brastovel.
    bool tookSize(QSize size) const
    {
        const QByteArray output = clientOutput();
        static const QRegularExpression named(uR"(-> (xdg_toplevel@\d+)\.set_title\("Brastovel"\))"_s);
        const QRegularExpressionMatch match = named.match(QString::fromUtf8(output));
        if (!match.hasMatch())
            return false;
        const QByteArray configure = match.captured(1).toLatin1() + ".configure(";
        const qsizetype last = output.lastIndexOf(configure);
        return last >= 0
               && output.sliced(last + configure.size())
                      .startsWith(QByteArray::number(size.width()) + ", " + QByteArray::number(size.height()) + ", ")
               && output.indexOf(".ack_configure(", last) > last;
    }

    QByteArray clientOutput() const
    {
        QFile log(m_root.filePath(u"client.log"_s));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const QString &program : {u"sway"_s, u"swaymsg"_s, u"weston-flower"_s}) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                QFAIL(qPrintable(program + u" is needed (scripts/packages.txt)"_s));
        }
        QString reason;
        m_user = sessionUser(reason);
        if (!m_user)
            QSKIP(qPrintable(reason));

        // Everything the desktop's user runs or writes is the user's: the
        // installation, the settings and a private runtime folder.
        QVERIFY(m_root.isValid());
        QVERIFY(QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                         | QFile::ExeOther));
        m_runtimeDir = m_root.filePath(u"runtime"_s);
        m_configHome = m_root.filePath(u"home/.config"_s);
        const QString installation = m_root.filePath(u"installation"_s);
        QVERIFY(QDir().mkpath(m_runtimeDir) && QDir().mkpath(m_configHome) && QDir().mkpath(installation));
        QVERIFY(QFile::setPermissions(m_runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The desktop's session bus, with the test as its notification service.
        QVERIFY2(m_bus.start(::geteuid() == 0 ? m_user->name : QString()), qPrintable(m_bus.error()));
        m_busConnection = QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), u"desktop"_s);
        QVERIFY(m_busConnection->isConnected());
        QVERIFY(m_busConnection->registerObject(u"/org/freedesktop/Notifications"_s, &m_notifications,
                                                QDBusConnection::ExportAllSlots));
        QVERIFY(m_busConnection->registerService(u"org.freedesktop.Notifications"_s));

        m_server = std::make_unique<DevServerProcess>(devServerProgram);
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        const QString program = QDir(installation).filePath(u"brastovel"_s);
        QVERIFY(QFile::copy(clientProgram, program));
        // The modules the client loads beside it, as in the build.
        const QDir built = QFileInfo(clientProgram).dir();
        for (const QString &module : built.entryList({u"brastovel-*.so"_s}, QDir::Files))
            QVERIFY(QFile::copy(built.filePath(module), QDir(installation).filePath(module)));
        QVERIFY(DemoAccount::writeInstallationIni(installation, m_server->messagingPort(), m_server->httpPort()));
        DemoAccount::seedMinji(m_configHome, program);
        QVERIFY(giveTo(m_root.filePath(u"home"_s), *m_user) && giveTo(m_runtimeDir, *m_user)
                && giveTo(installation, *m_user));

        const QString config = m_root.filePath(u"sway.config"_s);
        QFile configFile(config);
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        // The desktop grants activation to a token-bearing request, as the
        // big desktops do; sway's default only marks the window urgent.
        configFile.write("output HEADLESS-1 resolution 1280x800\n"
                         "xwayland disable\n"
                         "focus_on_window_activation focus\n");
        configFile.close();

        QProcessEnvironment environment = sessionEnvironment();
        environment.insert(u"WLR_BACKENDS"_s, u"headless"_s);
        environment.insert(u"WLR_LIBINPUT_NO_DEVICES"_s, u"1"_s);
        environment.insert(u"WLR_RENDERER"_s, u"pixman"_s);
        m_sway = std::make_unique<UserProcess>(*m_user, environment);
        m_sway->setProcessChannelMode(QProcess::MergedChannels);
        m_sway->setStandardOutputFile(m_root.filePath(u"sway.log"_s));
        m_sway->start(u"sway"_s, {u"-c"_s, config});
        QVERIFY2(m_sway->waitForStarted(10000), qPrintable(m_sway->errorString()));
        const bool listening = waitFor(
            [&] {
                for (const QString &socket : QDir(m_runtimeDir).entryList({u"wayland-*"_s}, QDir::System)) {
                    if (!socket.endsWith(u".lock"_s))
                        m_waylandSocket = QDir(m_runtimeDir).filePath(socket);
                }
                return !m_waylandSocket.isEmpty()
                       && !QDir(m_runtimeDir).entryList({u"sway-ipc.*.sock"_s}, QDir::System).isEmpty();
            },
            15000);
        if (!listening) {
            QFile log(m_root.filePath(u"sway.log"_s));
            log.open(QIODevice::ReadOnly);
            QFAIL(qPrintable(u"sway did not start: "_s + QString::fromLocal8Bit(log.readAll())));
        }

        // minji's client signs in by itself; its Wayland requests are written out.
        QProcessEnvironment clientEnvironmentWithDebug = clientEnvironment();
        clientEnvironmentWithDebug.insert(u"WAYLAND_DEBUG"_s, u"1"_s);
        m_client = std::make_unique<UserProcess>(*m_user, clientEnvironmentWithDebug);
        // Into a file: the client never waits for the test to read.
        m_client->setStandardErrorFile(m_root.filePath(u"client.log"_s));
        m_client->start(program, {u"/noau"_s});
        QVERIFY2(m_client->waitForStarted(10000), qPrintable(m_client->errorString()));
    }

    void clientRunsOnWayland()
    {
        QVERIFY2(waitFor([&] { return mainWindow().has_value(); }, 30000), "the main window did not appear in sway");
        QVERIFY(loadsWaylandPlatform(m_client->processId()));
        QVERIFY2(waitFor([&] { return focusIsWith(m_client->processId(), u"Brastovel"_s); }, 10000),
                 "a new main window should have the focus");
    }

    // The arrival goes to the notification service, once, and no window of
    // the client is mapped or takes the focus from the window the user is in.
    void arrivalNotifiedWithoutFocus()
    {
        m_other = std::make_unique<UserProcess>(*m_user, clientEnvironment());
        m_other->setProcessChannelMode(QProcess::ForwardedChannels);
        m_other->start(u"weston-flower"_s, {});
        QVERIFY2(m_other->waitForStarted(10000), qPrintable(m_other->errorString()));
        QVERIFY2(waitFor([&] { return focusIsWith(m_other->processId()); }, 10000),
                 "the other program's window did not take the focus");

        // A phone's text to minji: sent once her sign-in has completed.
        QVERIFY2(waitFor(
                     [&] {
                         return DemoAccount::answerAsPhone(m_server->httpPort(), DemoAccount::sujinPhone,
                                                           u"택배 도착했습니다"_s);
                     },
                     30000),
                 "the text did not reach minji's client");
        QVERIFY2(waitFor([&] { return !m_notifications.notified.isEmpty(); }, 10000),
                 "the notification service was handed nothing");
        const bool focusTaken = waitFor([&] { return !focusIsWith(m_other->processId()); }, 5000);
        QVERIFY2(!focusTaken, "a window of the client took the focus from the window the user is in");
        QCOMPARE(m_notifications.notified.size(), 1);
        QCOMPARE(m_notifications.notified[0].summary, u"수진"_s);
        QCOMPARE(m_notifications.notified[0].body, u"택배 도착했습니다"_s);
        QCOMPARE(clientWindows(), QStringList{u"Brastovel"_s});
    }

    // With no notification service left on the bus, the next text maps no
    // window either: the tray's item names it. Its activation, with the
    // token a host got from the compositor, opens the conversation with it.
    void arrivalMarkedWithoutService()
    {
        QVERIFY(m_other);
        QVERIFY(m_busConnection->unregisterService(u"org.freedesktop.Notifications"_s));
        QVERIFY2(waitFor([&] { return itemToolTip() == u"Brastovel"_s; }, 10000), qPrintable(itemToolTip()));
        // The client sees the service go before the text comes.
        QTest::qWait(1000);
        QVERIFY2(waitFor(
                     [&] {
                         return DemoAccount::answerAsPhone(m_server->httpPort(), DemoAccount::sujinPhone,
                                                           u"문 앞에 두었습니다"_s);
                     },
                     30000),
                 "the second text did not reach minji's client");
        // Both texts are unread: the first was only announced.
        const QString marked = u"Brastovel - 새 메시지 2개: 수진"_s;
        QVERIFY2(waitFor([&] { return itemToolTip() == marked; }, 10000), qPrintable(itemToolTip()));
        QVERIFY2(!waitFor([&] { return !focusIsWith(m_other->processId()); }, 3000),
                 "a window of the client took the focus");
        QCOMPARE(clientWindows(), QStringList{u"Brastovel"_s});
        QCOMPARE(m_notifications.notified.size(), 1);

        const QByteArray token = requestActivationToken(m_waylandSocket);
        QVERIFY2(!token.isEmpty(), "sway gave no activation token");
        const qsizetype before = activationRequests().size();
        QCOMPARE(callItem(u"ProvideXdgActivationToken"_s, {QString::fromLatin1(token)}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(callItem(u"Activate"_s, {0, 0}).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(waitFor([&] { return focusIsWith(m_client->processId(), u"문자 대화창"_s); }, 10000),
                 "the conversation did not open in front");
        QVERIFY2(waitFor([&] { return itemToolTip() == u"Brastovel"_s; }, 10000), qPrintable(itemToolTip()));
        const QByteArrayList activations = activationRequests().mid(before);
        QVERIFY2(activations.size() == 1 && activations.first().contains(".activate(\"" + token + "\", wl_surface@"),
                 ("the client should hand the token " + token
                  + " to the compositor once; its activation requests: " + activations.join(" | "))
                     .constData());
    }

    // A second start without a token asks as before and is taken, but
    // the desktop keeps the focus where the user has it; with the token a
    // launcher got for the start, the main window takes it.
    void secondStartWithTokenRaises()
    {
        QVERIFY(m_other);
        QVERIFY(swaymsg({u"[pid=%1] focus"_s.arg(m_other->processId())}));
        QVERIFY(waitFor([&] { return focusIsWith(m_other->processId()); }, 10000));

        QCOMPARE(startSecond({}), 0);
        QVERIFY2(!waitFor([&] { return !focusIsWith(m_other->processId()); }, 2000), "the focus moved without a token");

        const QByteArray token = requestActivationToken(m_waylandSocket);
        QVERIFY2(!token.isEmpty(), "sway gave no activation token");
        const qsizetype before = activationRequests().size();
        QCOMPARE(startSecond(token), 0);
        QVERIFY2(waitFor([&] { return focusIsWith(m_client->processId(), u"Brastovel"_s); }, 10000),
                 "the main window did not take the focus");
        const QByteArrayList activations = activationRequests().mid(before);
        QVERIFY2(activations.size() == 1 && activations.first().contains(".activate(\"" + token + "\", wl_surface@"),
                 ("the client should hand the token " + token
                  + " to the compositor once; its activation requests: " + activations.join(" | "))
                     .constData());
    }

    // sway places and sizes the window as it tiles; Qt cannot tell where it
    // is, so the place saved by the earlier run stays, with the new size.
    void positionKeptSizeSaved()
    {
        // The main window alone: sway gives it the whole output.
        m_other.reset();
        for (const View &view : views()) {
            if (view.pid == m_client->processId() && view.name != u"Brastovel"_s)
                QVERIFY(swaymsg({u"[con_id=%1] kill"_s.arg(view.id)}));
        }
        QVERIFY2(waitFor([&] { return views().size() == 1 && mainWindow(); }, 10000), "the other windows did not go");
        const std::optional<View> shown = mainWindow();
        QVERIFY(shown);
        QVERIFY(shown->window.size() != QSize(281, 435));
        QVERIFY2(waitFor([&] { return tookSize(shown->window.size()); }, 10000),
                 "the client did not take its new size");
        m_client->terminate();
        QVERIFY(m_client->waitForFinished(20000));
        QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);

        const QSettings ini(m_configHome + u"/Brastovel/Brastovel.ini"_s, QSettings::IniFormat);
        QCOMPARE(ini.value(u"Option/Left"_s).toString(), u"400"_s);
        QCOMPARE(ini.value(u"Option/Top"_s).toString(), u"200"_s);
        QCOMPARE(ini.value(u"Option/Width"_s).toString(), QString::number(shown->window.width()));
        QCOMPARE(ini.value(u"Option/Height"_s).toString(), QString::number(shown->window.height()));
    }

    void cleanupTestCase()
    {
        m_other.reset();
        m_client.reset();
        m_sway.reset();
    }
};

// The settings are seeded through a window of this process, on the offscreen platform.
QTEST_MAIN(TestWaylandEndToEnd)
#include "tst_waylandendtoend.moc"
