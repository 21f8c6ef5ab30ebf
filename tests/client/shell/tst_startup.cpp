#include "client/messaging/TBRV.h"
#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/StartupUpdateCheck.h"
#include "client/shell/TMainForm.h"
#include "common/ConversionError.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "common/update/UpdateCheck.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray manifestPath("/brastovel/filelist.txt");

struct Launch
{
    QString commandLine;
    std::uint16_t showState = 0;
};

// Saves credentials with automatic sign-in on, as a previous run would.
void seedAutoLogin(bool on)
{
    SettingsStore store(SettingsLocation::forCurrentUser(), "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz");
    ClientSettings settings;
    settings.AutoLogin = on;
    settings.SavePassword = true;
    settings.Userid = "user01";
    settings.Password = "secret";
    QWidget window;
    store.SaveSettings(settings, window);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("launched");
        QTest::newRow("same version") << QByteArray("1.0.1.2,\r\n") << false;
        QTest::newRow("older") << QByteArray("1.0.0.9,sig,\r\nclient.zip,,,\r\n") << false;
        QTest::newRow("larger fourth part") << QByteArray("1.0.1.3,sig,\r\nclient.zip,,,\r\n") << true;
        QTest::newRow("numeric, not textual") << QByteArray("1.0.1.10,\n") << true;
        QTest::newRow("three parts, newer third") << QByteArray("1.0.2,\r\n") << true;
        QTest::newRow("empty manifest") << QByteArray() << false;
    }

    void versions()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, launched);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, manifest);
        QList<Launch> launches;
        StartupUpdateCheck check(host.baseUrl(), [&](const QString &line, std::uint16_t show) {
            launches.append({line, show});
            return 0u;
        });

        QCOMPARE(check.run({}, u"/opt/bras tovel/"_qs), launched);
        QCOMPARE(host.requestCount(manifestPath), 1);
        QCOMPARE(launches.size(), launched ? 1 : 0);
        if (launched) {
            QCOMPARE(launches[0].commandLine, u"\"/opt/bras tovel/tarnwick\" 1.0.1.2"_qs);
            QCOMPARE(launches[0].showState, 5);
        }
    }

    void firstArgumentSkips_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fetches");
        QTest::newRow("/noau first") << QStringList{u"/noau"_qs} << 0;
        QTest::newRow("/noau with more") << QStringList{u"/noau"_qs, u"x"_qs} << 0;
        QTest::newRow("capitals") << QStringList{u"/NOAU"_qs} << 1;
        QTest::newRow("second position") << QStringList{u"x"_qs, u"/noau"_qs} << 1;
    }

    void firstArgumentSkips()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, fetches);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, "1.0.1.2,\r\n");
        StartupUpdateCheck check(host.baseUrl(), [](const QString &, std::uint16_t) { return 0u; });
        QVERIFY(!check.run(arguments, u"/opt/"_qs));
        QCOMPARE(host.requestCount(manifestPath), fetches);
    }

    void failures()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        StartupUpdateCheck check(host.baseUrl(), [](const QString &, std::uint16_t) -> std::uint32_t {
            QTest::qFail("no updater may start", __FILE__, __LINE__);
            return 0;
        });
        host.setBody(manifestPath, "1.0.1.3\r\n"); // no comma: an empty version field
        QVERIFY_THROWS_EXCEPTION(ConversionError, check.run({}, u"/opt/"_qs));
        host.setResponse(manifestPath, {404, "not here", {}, true, 0});
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, u"/opt/"_qs));
    }

    // The fetch is bounded: a host that stays silent past the stall limit,
    // or sends more than a manifest can hold, is a failed fetch.
    void boundedFetch_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::newRow("silent host") << LocalHttpServer::Response{200, "1.0.1.3,\r\n", {}, true, 3600000};
        QTest::newRow("stops mid-manifest")
            << LocalHttpServer::Response{200, "1.0.1.3,\r\nclient.zip,,,\r\n", {}, true, 0, -1, false, 5};
        QTest::newRow("endless body") << LocalHttpServer::Response{200, "1.0.1.3,\r\n", {}, false, 0, -1, true};
        QTest::newRow("beyond 1 MiB") << LocalHttpServer::Response{
            200, "1.0.1.3,\r\n" + QByteArray(1024 * 1024, '\n'), {}, false, 0};
    }

    void boundedFetch()
    {
        QFETCH(LocalHttpServer::Response, response);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse(manifestPath, response);
        StartupUpdateCheck check(
            host.baseUrl(),
            [](const QString &, std::uint16_t) -> std::uint32_t {
                QTest::qFail("no updater may start", __FILE__, __LINE__);
                return 0;
            },
            std::chrono::milliseconds(400));
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, u"/opt/"_qs));
    }

    // What the user sees of a silent host: the error box once the limit has
    // passed, as the main window's start-up reports a failed check.
    void silentHostGivesTheErrorBoxAfterTheLimit()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse(manifestPath, {200, "1.0.1.3,\r\n", {}, true, 3600000});
        StartupUpdateCheck check(
            host.baseUrl(), [](const QString &, std::uint16_t) { return 0u; }, std::chrono::milliseconds(500));
        Dialogs::Script::answer(QMessageBox::Ok);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!runGuarded([&] { check.run({}, u"/opt/"_qs); }));
        QVERIFY(clock.elapsed() >= 450);
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown()[0].icon, Dialogs::Icon::Critical);
        QVERIFY(!Dialogs::Script::shown()[0].text.isEmpty());
    }

    // Through the main window: a failed check is reported and skips the
    // automatic sign-in; a check that finds nothing goes on to it.
    void windowStartUp_data()
    {
        QTest::addColumn<bool>("hostAnswers");
        QTest::newRow("nothing new: signs in") << true;
        QTest::newRow("host fails: error box, no sign-in") << false;
    }

    void windowStartUp()
    {
        QFETCH(bool, hostAnswers);
        seedAutoLogin(true);
        LocalHttpServer host;
        QVERIFY(host.listen());
        if (hostAnswers)
            host.setBody(manifestPath, "1.0.1.2,\r\n");
        else
            host.setResponse(manifestPath, {500, "broken", {}, true, 0});
        ScriptedServer server;
        InstallationSettings installation;
        installation.messagingPort = server.port();
        installation.updateHost = host.baseUrl();
        Dialogs::Script::answer(QMessageBox::Ok);

        TMainForm form({}, installation);
        QCOMPARE(host.requestCount(manifestPath), 1);
        QVERIFY(!form.Quitting);
        if (hostAnswers) {
            server.accept().expectLine("LO:user01,secret");
            QVERIFY2(server.waitDone(), qPrintable(server.error()));
            QVERIFY(Dialogs::Script::shown().isEmpty());
        } else {
            QCOMPARE(form.Connection->State.load(), Disconnected);
            QCOMPARE(Dialogs::Script::shown().size(), 1);
            QCOMPARE(Dialogs::Script::shown()[0].icon, Dialogs::Icon::Critical);
        }
    }

    void noAutoLoginNoConnection()
    {
        seedAutoLogin(false);
        TMainForm form({u"/noau"_qs});
        QCOMPARE(form.Connection->State.load(), Disconnected);
        QCOMPARE(form.Settings.Userid, QByteArray("user01"));
        QVERIFY(!form.Settings.AutoLogin);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestStartup>(argc, argv);
}
#include "tst_startup.moc"
