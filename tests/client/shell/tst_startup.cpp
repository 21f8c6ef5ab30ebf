/*
 * Tests what happens between starting the client and signing in. One group calls
 * StartupUpdateCheck directly against a local HTTP server, with a callback in place of the
 * updater's launch, and reads the outcome from the return value, the exception text and the
 * update-state file. The other group builds a TMainForm, whose constructor runs the update check
 * and then the automatic sign-in, and watches the scripted dialogs, the scripted messaging server
 * and the connection state. Window tests first store credentials with seedAutoLogin(), and share
 * the test program's folder as their installation, so state left there is removed around each
 * test.
 */
#include "client/messaging/TBRV.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/StartupUpdateCheck.h"
#include "client/shell/TMainForm.h"
#include "client/signin/SignIn.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "common/ConversionError.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "common/update/ManifestFetch.h"
#include "common/update/UpdateHost.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StalledListener.h"
#include "tests/support/TestManifest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// The path below the update host that the check requests. Tests set the answer for it and count
// its requests.
const QByteArray manifestPath("/brastovel/filelist.txt");

// One call of the launch callback, kept so that a test can compare what would have been run.
struct Launch
{
    QString commandLine;
    std::uint16_t showState = 0;
};

// Saves credentials with automatic sign-in on, as a previous run would.
void seedAutoLogin(bool on)
{
    // The window can sign in with these credentials only if it reads the same location with the
    // same keys. With on set to false they are stored all the same, and just the automatic sign-in
    // is off.
    SettingsStore store(SettingsLocation::forCurrentUser(), "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz");
    ClientSettings settings;
    settings.AutoLogin = on;
    settings.SavePassword = true;
    settings.Userid = "user01";
    settings.Password = "secret";
    QWidget window;
    store.SaveSettings(settings, window);
}

// QCoreApplication::exit() outside exec() leaves every later event loop
// returning at once until exec() runs again; the tests go on afterwards.
void resetAfterExit()
{
    // The timer fires as soon as exec() runs and ends it at once, so this call returns quickly and
    // event loops work again for the code that follows.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A manifest for this product and platform, signed with the development key.
QByteArray signedManifest(const QByteArray &version, qint64 sequence = 1,
                          const QDateTime &expires = QDateTime::currentDateTimeUtc().addDays(30))
{
    // The release line comes first, followed by one line for a file. The expiry is 30 days ahead
    // by default, so a row that is not about expiry cannot fail over it.
    return TestManifest::sign({TestManifest::release(version, sequence, expires), "client.zip,,,"});
}

// What earlier checks and updates left in the installation folder.
bool writeState(const QString &folder, const QByteArray &state)
{
    // Opening for writing replaces an existing file, so the state is exactly what the test passes.
    // The folder has to end in a slash, because the name is simply appended.
    QFile file(folder + u"update-state"_s);
    return file.open(QIODevice::WriteOnly) && file.write(state) == state.size();
}

// The end of the notice about an expired manifest. The part before it holds a date, so tests
// compare this end or build the full line.
const QString staleNotice = u"업데이트 서버나 인터넷 연결을 확인하십시오."_s;

// An executable stand-in for the updater in folder; the launcher never runs it.
bool placeUpdater(const QString &folder)
{
    // A launch needs an updater that exists and may be executed, so tests that expect one, or that
    // must rule out a missing updater as the cause, call this first.
    QFile updater(folder + u"tarnwick"_s);
    return updater.open(QIODevice::WriteOnly) && updater.write("#!/bin/sh\n") > 0
           && updater.setPermissions(updater.permissions() | QFile::ExeOwner);
}

// Finds the form while its constructor is still running, when the test has no variable to reach it
// by. It may be found before it is visible, so the caller checks that itself; null means there is
// none yet.
TMainForm *shownMainForm()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TMainForm *>(window))
            return form;
    }
    return nullptr;
}

// Counts the paint events of the main window and its children.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // Installed on the application, it sees the events of all widgets and counts the paints whose
    // top-level window is a TMainForm. Returning false lets the event go on to its receiver, so
    // watching does not change the painting.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && qobject_cast<TMainForm *>(static_cast<QWidget *>(watched)->window()))
            ++paints;
        return false;
    }
};

} // namespace

// Slots ending in _data hold the rows for the slot of the same name. Tests that call the check
// directly use folders of their own, mostly temporary; those with a window depend on init() and
// cleanup().
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Answers or recorded dialogs left by an earlier test would otherwise be counted in this
        // one.
        Dialogs::Script::clear();
        // The window tests' installation is the test program's folder.
        QFile::remove(QCoreApplication::applicationDirPath() + u"/update-state"_s);
    }
    // Removed after a test as well, so the last one leaves no state behind in the program's
    // folder.
    void cleanup() { QFile::remove(QCoreApplication::applicationDirPath() + u"/update-state"_s); }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("launched");
        QTest::newRow("same version") << signedManifest("1.0.1.2") << false;
        QTest::newRow("older") << signedManifest("1.0.0.9") << false;
        QTest::newRow("larger fourth part") << signedManifest("1.0.1.3") << true;
        QTest::newRow("numeric, not textual") << signedManifest("1.0.1.10") << true;
        QTest::newRow("three parts, newer third") << signedManifest("1.0.2") << true;
        // An empty answer counts as nothing new and is not an error.
        QTest::newRow("empty manifest") << QByteArray() << false;
        // Unsigned lines that offer nothing new are no news.
        QTest::newRow("unsigned, same version") << QByteArray("1.0.1.2,\r\n") << false;
    }

    void versions()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, launched);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, manifest);
        QList<Launch> launches;
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [&](const QString &line, std::uint16_t show) {
                                     launches.append({line, show});
                                     // 0 tells the check that the updater was started. A further
                                     // test returns an error number here to stand for a start that
                                     // failed.
                                     return 0u;
                                 });

        QTemporaryDir root;
        // The blank in the folder's name shows whether the command line quotes the updater's path.
        const QString folder = root.filePath(u"bras tovel/"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(placeUpdater(folder));

        // run() returns true exactly in the rows where the updater was launched. The window ends
        // the program on that result.
        QCOMPARE(check.run({}, folder), launched);
        QCOMPARE(host.requestCount(manifestPath), 1);
        QCOMPARE(launches.size(), launched ? 1 : 0);
        if (launched) {
            // The command line is the quoted path followed by the running version, not by the
            // version on offer.
            QCOMPARE(launches[0].commandLine, u"\""_s + folder + u"tarnwick\" 1.0.1.2"_s);
            QCOMPARE(launches[0].showState, 5);
        }
    }

    // The switch counts in first place and in lower case only. In second place, or as /NOAU, it is
    // ignored and the manifest is fetched once.
    void firstArgumentSkips_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fetches");
        QTest::newRow("/noau first") << QStringList{u"/noau"_s} << 0;
        QTest::newRow("/noau with more") << QStringList{u"/noau"_s, u"x"_s} << 0;
        QTest::newRow("capitals") << QStringList{u"/NOAU"_s} << 1;
        QTest::newRow("second position") << QStringList{u"x"_s, u"/noau"_s} << 1;
    }

    void firstArgumentSkips()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, fetches);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, "1.0.1.2,\r\n");
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [](const QString &, std::uint16_t) { return 0u; });
        // The result is false in all four rows because the manifest offers nothing new, so the
        // request count is what tells a skipped check from a finished one.
        QVERIFY(!check.run(arguments, u"/opt/"_s));
        QCOMPARE(host.requestCount(manifestPath), fetches);
    }

    // Two kinds of failure are kept apart: a version that cannot be read gives a ConversionError,
    // and an answer that is no manifest, such as a 404, gives an UpdateFetchError.
    void failures()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [](const QString &, std::uint16_t) -> std::uint32_t {
                                     // Records the failure even though it happens inside the
                                     // check's callback, where a QVERIFY would return from the
                                     // callback alone.
                                     QTest::qFail("no updater may start", __FILE__, __LINE__);
                                     return 0;
                                 });
        host.setBody(manifestPath, "1.0.1.3\r\n"); // no comma: an empty version field
        QVERIFY_THROWS_EXCEPTION(ConversionError, check.run({}, u"/opt/"_s));
        host.setResponse(manifestPath, {404, "not here", {}, true, 0});
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, u"/opt/"_s));

        // Compared with the version accepted before, a signed one fails alike.
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        QVERIFY(writeState(folder, "version=1.0.1.4\n"));
        host.setBody(manifestPath, signedManifest("1.0.1"));
        QString text;
        try {
            check.run({}, folder);
        } catch (const ConversionError &error) {
            text = QString::fromUtf8(error.what());
        }
        // If nothing is thrown, text stays empty and this check fails, so no separate check for
        // the exception is needed.
        QVERIFY2(text.startsWith(
                     u"업데이트 서버 %1의 업데이트 정보에서 버전 \"1.0.1\"을(를) 읽을 수 없어"_s.arg(host.baseUrl())),
                 qPrintable(text));
    }

    // Manifests the check must not act on, whatever they offer: refused
    // with a notice that says why, and the updater is not started.
    void refusedManifests_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("reason");
        const QByteArray installed = "version=1.0.1.4\nsequence=7\ninstalled=1.0.1.4\n";
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
        QTest::newRow("older release, newer than the built-in one")
            << installed << signedManifest("1.0.1.3", 6)
            << u"업데이트 정보(버전 1.0.1.3, 순번 6)가 이미 받은 것(버전 1.0.1.4, 순번 7)보다 오래되었습니다"_s;
        // A sequence of 9 is ahead of the stored 7, but that does not help: neither the version
        // nor the sequence may go back.
        QTest::newRow("higher sequence, older version")
            << installed << signedManifest("1.0.1.3", 9)
            << u"업데이트 정보(버전 1.0.1.3, 순번 9)가 이미 받은 것(버전 1.0.1.4, 순번 7)보다 오래되었습니다"_s;
        const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // The notice gives the expiry in local time and to the minute, so the expected text is
        // built the same way from the UTC value.
        QTest::newRow("expired") << QByteArray() << signedManifest("1.0.1.3", 1, past)
                                 << u"업데이트 정보가 %1에 만료되었습니다"_s.arg(
                                        past.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s));
        QTest::newRow("another product") << QByteArray()
                                         << TestManifest::sign(
                                                {TestManifest::release("1.0.1.3", 1, later, "otherchat")})
                                         << u"업데이트 정보가 다른 제품(otherchat)의 것입니다"_s;
        QTest::newRow("another platform")
            << QByteArray()
            << TestManifest::sign({TestManifest::release("1.0.1.3", 1, later, "brastovel", "windows-x86")})
            << u"업데이트 정보가 다른 플랫폼(windows-x86)의 것입니다"_s;
        QTest::newRow("unsigned offer") << QByteArray() << QByteArray("1.0.1.3,\r\nclient.zip,,,\r\n")
                                        << u"업데이트 정보에 믿을 수 있는 서명이 없습니다"_s;
        // The stored key list names a different key. It takes the place of the key given to the
        // constructor, so a signature by the development key no longer counts.
        QTest::newRow("signed by a revoked key")
            << "keys=1:" + TestManifest::publicKeyHex(TestManifest::newSecretKey()) + '\n'
            << signedManifest("1.0.1.3") << u"업데이트 정보에 믿을 수 있는 서명이 없습니다"_s;
    }

    void refusedManifests()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        // With a usable updater in place, a launch that does not happen must come from the refusal
        // and not from a missing program.
        QVERIFY(placeUpdater(folder));
        if (!state.isEmpty())
            QVERIFY(writeState(folder, state));
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, manifest);
        int launches = 0;
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(), [&](const QString &, std::uint16_t) {
            ++launches;
            return 0u;
        });
        QString text;
        try {
            check.run({}, folder);
        } catch (const UpdateFetchError &error) {
            text = QString::fromUtf8(error.what());
        }
        // Checked before the text, so a launch is reported even if the notice happens to be right.
        QCOMPARE(launches, 0);
        QVERIFY2(text.startsWith(
                     u"업데이트 서버 %1의 업데이트 정보를 받아들일 수 없어 업데이트를 확인하지 못했습니다: "_s.arg(
                         host.baseUrl())
                     + reason + u". 지금 버전 "_s),
                 qPrintable(text));
    }

    // The version installed by the updater counts, not the built-in one; an
    // accepted manifest's sequence is kept, so its replay after a newer one
    // is refused.
    void acceptedManifestsAreKept()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        QVERIFY(placeUpdater(folder));
        QVERIFY(writeState(folder, "installed=1.0.1.4\n"));
        LocalHttpServer host;
        QVERIFY(host.listen());
        QStringList launches;
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [&](const QString &line, std::uint16_t) {
                                     launches << line;
                                     return 0u;
                                 });
        host.setBody(manifestPath, signedManifest("1.0.1.4", 5));
        QVERIFY(!check.run({}, folder));
        host.setBody(manifestPath, signedManifest("1.0.1.5", 6));
        QVERIFY(check.run({}, folder));
        QCOMPARE(launches, QStringList{u"\""_s + folder + u"tarnwick\" 1.0.1.2"_s});
        // The same version as before with sequence 5, after 6 was accepted. Only the sequence is
        // lower, and that is enough for a refusal.
        host.setBody(manifestPath, signedManifest("1.0.1.5", 5));
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, folder));
        QCOMPARE(launches.size(), 1);
    }

    // A manifest signed by the trusted key and a new one, listing only the
    // new key, hands over: the old key's offers are refused from then on.
    void keyRotation()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        QVERIFY(placeUpdater(folder));
        LocalHttpServer host;
        QVERIFY(host.listen());
        int launches = 0;
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(), [&](const QString &, std::uint16_t) {
            ++launches;
            return 0u;
        });
        const QByteArray oldKey = TestManifest::devSecretKey();
        const QByteArray newKey = TestManifest::newSecretKey();
        // Both keys sign, so the old key still vouches for the list that drops it. The version is
        // the running one: run() returns false, yet the new key list is kept in the state.
        host.setBody(manifestPath, TestManifest::signWith(
                                       {TestManifest::release("1.0.1.2", 2) + TestManifest::keysField(1, {newKey})},
                                       {oldKey, newKey}));
        QVERIFY(!check.run({}, folder));
        // The same lines are signed twice below, first by the old key and then by the new one, so
        // the signature alone decides between refusal and launch.
        const QList<QByteArray> offer{TestManifest::release("1.0.1.3", 3), "client.zip,,,"};
        host.setBody(manifestPath, TestManifest::signWith(offer, {oldKey}));
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, folder));
        QCOMPARE(launches, 0);
        host.setBody(manifestPath, TestManifest::signWith(offer, {newKey}));
        QVERIFY(check.run({}, folder));
        QCOMPARE(launches, 1);
    }

    // A host that keeps sending what it sent long ago, or nothing usable:
    // once the last accepted manifest has expired, every start says so once,
    // in the notice of whatever else went wrong.
    void frozenHost_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<int>("notices"); // lines of the one notice
        // The number of lines shows whether something else went wrong as well. The first two rows
        // give just the line about the expired manifest; the error status and the expired replay
        // put their own reason in front of it.
        QTest::newRow("unsigned first line for ever")
            << LocalHttpServer::Response{200, "1.0.1.2,\r\n", {}, true, 0} << 1;
        QTest::newRow("empty manifest") << LocalHttpServer::Response{200, "", {}, true, 0} << 1;
        QTest::newRow("error status") << LocalHttpServer::Response{500, "broken", {}, true, 0} << 2;
        // Its sequence equals the stored 9, so the replay is not refused for being older; what is
        // wrong with it is the expiry a day ago.
        QTest::newRow("expired replay") << LocalHttpServer::Response{
            200,
            signedManifest("1.0.1.2", 9, QDateTime::currentDateTimeUtc().addDays(-1)),
            {},
            true,
            0} << 2;
    }

    void frozenHost()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(int, notices);
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        const QDateTime expired = QDateTime::currentDateTimeUtc().addDays(-3);
        // Stands for an installation that last accepted sequence 9, in a manifest that ran out
        // three days ago.
        QVERIFY(writeState(folder, "sequence=9\nexpires=" + expired.toString(Qt::ISODate).toLatin1() + '\n'));
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse(manifestPath, response);
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [](const QString &, std::uint16_t) { return 0u; });
        QString text;
        try {
            check.run({}, folder);
        } catch (const UpdateFetchError &error) {
            text = QString::fromUtf8(error.what());
        }
        const QStringList lines = text.split(u'\n');
        // Splitting an empty text also gives one line, so the count alone would pass if nothing
        // were thrown. The comparison of the last line rules that out.
        QCOMPARE(lines.size(), notices);
        QCOMPARE(
            lines.last(),
            u"업데이트 서버에서 마지막으로 받은 업데이트 정보가 %1에 만료된 뒤로 업데이트를 확인하지 못했습니다. "_s
                    .arg(expired.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s))
                + staleNotice);

        // A current manifest ends it.
        host.setBody(manifestPath, signedManifest("1.0.1.2", 10));
        // Sequence 10 and an expiry 30 days ahead replace the stored values. The unsigned answer
        // that follows is therefore quiet, although the same answer gave a notice before.
        QVERIFY(!check.run({}, folder));
        host.setBody(manifestPath, "1.0.1.2,\r\n");
        QVERIFY(!check.run({}, folder));
    }

    // An installation that never accepted a manifest starts counting at its
    // first check, as long as a manifest stays current; later checks keep
    // that start.
    void frozenFromTheFirstCheck()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, "1.0.1.2,\r\n");
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [](const QString &, std::uint16_t) { return 0u; });
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(!check.run({}, folder));
        // Reads the expiry straight from the state file, past the check. The 8 skipped characters
        // are the length of "expires=".
        const auto expires = [&] {
            QFile state(folder + u"update-state"_s);
            if (!state.open(QIODevice::ReadOnly))
                return QDateTime();
            for (const QByteArray &line : state.readAll().split('\n')) {
                if (line.startsWith("expires="))
                    return QDateTime::fromString(QString::fromLatin1(line.mid(8)), Qt::ISODate);
            }
            return QDateTime();
        };
        const QDateTime first = expires();
        // The start is set to 30 days from the check. A minute of tolerance covers the time the
        // check takes and the whole seconds of the stored format.
        QVERIFY2(qAbs(before.addDays(30).secsTo(first)) < 60, qPrintable(first.toString(Qt::ISODate)));
        QVERIFY(!check.run({}, folder));
        // The second check must leave the value alone. If each start moved it on, the 30 days
        // would never run out and the notice would never appear.
        QCOMPARE(expires(), first);
    }

    // Through the window: the notice does not wait for an answer, and the
    // start goes on to sign in.
    void frozenHostThroughTheWindow()
    {
        seedAutoLogin(true);
        // The window takes the test program's folder as its installation, so the expired state has
        // to be placed there and not in a temporary folder.
        QVERIFY(writeState(QCoreApplication::applicationDirPath() + u'/', "expires=2026-01-01T00:00:00Z\n"));
        LocalHttpServer http;
        QVERIFY(http.listen());
        http.setBody(manifestPath, "1.0.1.2,\r\n");
        ScriptedServer server;
        InstallationSettings installation;
        installation.messagingPort = server.port();
        installation.updateHost = http.baseUrl();
        installation.updatePublicKey = TestManifest::devPublicKeyHex();
        // The constructor runs the check and the sign-in before it returns. No answer is scripted
        // for the notice, since it is not meant to wait for one.
        TMainForm form({}, installation);
        QVERIFY(!form.quitting());
        // The login line reaching the server is the proof that the start went on after the notice.
        server.accept().expectLine("LO:user01,secret");
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
        QVERIFY2(shown[0].text.endsWith(staleNotice), qPrintable(shown[0].text));
    }

    // A newer version that this installation cannot take: reported with what
    // is offered and why, and the client is not ended for it.
    void updateThatCannotBeInstalled_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // The %1 in a reason is filled with the temporary folder, whose name is known only when
        // the test runs.
        QTest::newRow("updater missing") << u"missing"_s << u"업데이트 프로그램 %1tarnwick이(가) 없습니다"_s;
        QTest::newRow("updater not executable")
            << u"not executable"_s << u"업데이트 프로그램 %1tarnwick을(를) 실행할 권한이 없습니다"_s;
        QTest::newRow("folder read-only") << u"read-only"_s << u"설치 폴더 %1에 쓸 권한이 없습니다"_s;
        // The number 13 is EACCES on Linux, the value that this test's launch callback returns.
        QTest::newRow("updater does not start")
            << u"start fails"_s << u"업데이트 프로그램 %1tarnwick을(를) 시작하지 못했습니다(오류 번호 13)"_s;
    }

    // Each row spoils one thing and leaves the rest usable, so the reason in the notice can be
    // pinned to that fault.
    void updateThatCannotBeInstalled()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        if (fault != u"missing"_s)
            QVERIFY(placeUpdater(folder));
        if (fault == u"not executable"_s)
            QVERIFY(QFile::setPermissions(folder + u"tarnwick"_s, QFile::ReadOwner | QFile::WriteOwner));
        if (fault == u"read-only"_s) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            // Root may write in spite of the removed right, so the fault cannot be produced and
            // the row is skipped.
            if (QFileInfo(folder).isWritable())
                QSKIP("the folder stays writable for this user (root)");
        }
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, signedManifest("1.0.1.3"));
        int launches = 0;
        StartupUpdateCheck check(host.baseUrl(), TestManifest::devPublicKeyHex(),
                                 [&](const QString &, std::uint16_t) -> std::uint32_t {
                                     ++launches;
                                     return EACCES; // what a start that failed reports
                                 });

        QString text;
        try {
            check.run({}, folder);
        } catch (const UpdateNotInstallable &error) {
            text = QString::fromUtf8(error.what());
        }
        // Restored before the comparisons, because a failed one leaves the function at once and
        // the temporary folder could then not be emptied.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A missing updater, a missing right to run it and a read-only folder are found before the
        // launch is tried. Only the last fault needs the attempt.
        QCOMPARE(launches, fault == u"start fails"_s ? 1 : 0);
        QVERIFY2(text.startsWith(u"새 버전 1.0.1.3이(가) 나왔지만 여기에는 설치할 수 없습니다: "_s + reason.arg(folder)
                                 + u". 지금 버전 1.0.1.2(으)로 계속 실행합니다. "_s),
                 qPrintable(text));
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
        // The 10 bytes of the first line come on top of 1 MiB of line ends, so the body is just
        // over what is accepted.
        QTest::newRow("beyond 1 MiB") << LocalHttpServer::Response{
            200, "1.0.1.3,\r\n" + QByteArray(1024 * 1024, '\n'), {}, false, 0};
        // Challenges whose bodies never end: the body is never waited for.
        const QByteArray page(64 * 1024, 'p');
        QTest::newRow("401, endless") << LocalHttpServer::Response{
            401, page, {{"WWW-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true};
        QTest::newRow("407, endless") << LocalHttpServer::Response{
            407, page, {{"Proxy-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true};
        // A byte every 100 ms keeps the stall limit from ever passing.
        QTest::newRow("trickling") << LocalHttpServer::Response{200, "1.0.1.3,\r\n", {}, false, 0, -1, true, -1, 100};
    }

    void boundedFetch()
    {
        QFETCH(LocalHttpServer::Response, response);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse(manifestPath, response);
        // The limits are shortened so that the rows end quickly. The 400 ms stall limit cannot
        // catch a host that sends a byte every 100 ms; the 2000 ms limit on the whole fetch is
        // there for that.
        StartupUpdateCheck check(
            host.baseUrl(), TestManifest::devPublicKeyHex(),
            [](const QString &, std::uint16_t) -> std::uint32_t {
                QTest::qFail("no updater may start", __FILE__, __LINE__);
                return 0;
            },
            std::chrono::milliseconds(400), std::chrono::milliseconds(2000));
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, check.run({}, u"/opt/"_s));
    }

    // What the user sees of a silent host: the error box once the limit has
    // passed, as the main window's start-up reports a failed check.
    void silentHostGivesTheErrorBoxAfterTheLimit()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse(manifestPath, {200, "1.0.1.3,\r\n", {}, true, 3600000});
        StartupUpdateCheck check(
            host.baseUrl(), TestManifest::devPublicKeyHex(), [](const QString &, std::uint16_t) { return 0u; },
            std::chrono::milliseconds(500));
        // Scripted before the check runs, because the error box waits for an answer, unlike the
        // notices in the window tests.
        Dialogs::Script::answer(QMessageBox::Ok);
        QElapsedTimer clock;
        clock.start();
        // runGuarded() turns the exception into the error box and returns false, so the test sees
        // the box and not the exception.
        QVERIFY(!runGuarded([&] { check.run({}, u"/opt/"_s); }));
        // The lower bound is a little under the 500 ms limit to allow for timer inaccuracy. The
        // upper one is generous, so that a busy machine does not fail the test.
        QVERIFY(clock.elapsed() >= 450);
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown()[0].icon, Dialogs::Icon::Critical);
        QVERIFY(!Dialogs::Script::shown()[0].text.isEmpty());
    }

    // Through the main window: a check that finds nothing, and one whose host
    // cannot be reached or used, go on to the automatic sign-in; the failure
    // is reported in Korean without waiting for the user.
    void windowStartUp_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("notice");
        QTest::newRow("nothing new") << u"answers"_s << QString();
        // The notice column holds the end of the expected text. An empty one means either no
        // dialog or, in the two unusable rows, the report of the value itself.
        QTest::newRow("error status") << u"500"_s << u"(HTTP 상태 500)"_s;
        QTest::newRow("refuses connections") << u"refuses"_s << u"이(가) 연결을 거부했습니다)"_s;
        QTest::newRow("unusable address") << u"unusable"_s << QString();
        // Nothing could be trusted under it: nothing is fetched either.
        QTest::newRow("unusable key") << u"unusable key"_s << QString();
    }

    void windowStartUp()
    {
        QFETCH(QString, host);
        QFETCH(QString, notice);
        seedAutoLogin(true);
        LocalHttpServer http;
        QVERIFY(http.listen());
        if (host == u"answers"_s)
            http.setBody(manifestPath, "1.0.1.2,\r\n");
        else
            http.setResponse(manifestPath, {500, "broken", {}, true, 0});
        ScriptedServer server;
        InstallationSettings installation;
        installation.messagingPort = server.port();
        installation.updateHost = http.baseUrl();
        if (host == u"refuses"_s) {
            // Listening for a moment yields a free port. The server is closed again at the end of
            // this block, so connections to that port are refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            installation.updateHost = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        }
        if (host == u"unusable"_s) {
            installation.updateHost = u"htp://update.example.test"_s;
            // The settings are put together here and not read from a file, so the list of problems
            // that reading would produce has to be filled in by hand.
            installation.problems = {{u"UpdateHost"_s, installation.updateHost}};
            Dialogs::Script::answer(QMessageBox::Ok);
        }
        if (host == u"unusable key"_s) {
            installation.updatePublicKey = "00ff";
            installation.problems = {{u"UpdatePublicKey"_s, u"00ff"_s}};
            Dialogs::Script::answer(QMessageBox::Ok);
        }

        TMainForm form({}, installation);
        QVERIFY(!form.quitting());
        // Expected in all five rows: whatever becomes of the update check, the automatic sign-in
        // still follows.
        server.accept().expectLine("LO:user01,secret");
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        // Matches both the unusable address and the unusable key, which share the same outcome.
        if (host.startsWith(u"unusable"_s)) {
            QCOMPARE(shown.size(), 1); // the start's report of the value, nothing fetched
            QCOMPARE(shown[0].text, InstallationSettings::notice(installation.problems[0]));
            QCOMPARE(http.requestCount(manifestPath), 0);
        } else if (notice.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
            QCOMPARE(shown[0].icon, Dialogs::Icon::Warning);
            QVERIFY2(shown[0].text.startsWith(u"업데이트 서버 "_s + installation.updateHost),
                     qPrintable(shown[0].text));
            QVERIFY2(shown[0].text.endsWith(notice), qPrintable(shown[0].text));
            // The English wording of the system's error must not show through in the Korean
            // notice.
            QVERIFY2(!shown[0].text.contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(shown[0].text));
        }
    }

    // Without the module that fetches, the check is skipped as for a host out
    // of reach: reported, nothing fetched, and the start goes on to sign in.
    void missingUpdateModule()
    {
        seedAutoLogin(true);
        QTemporaryDir elsewhere;
        // An empty folder has no module to load. The setting outlasts this test, so the guard
        // below puts the built module's folder back for the tests that follow.
        ManifestFetch::setModuleDirectory(elsewhere.path());
        const auto restore =
            qScopeGuard([] { ManifestFetch::setModuleDirectory(QStringLiteral(BRASTOVEL_BUILT_MODULE_DIR)); });
        LocalHttpServer http;
        QVERIFY(http.listen());
        http.setBody(manifestPath, "1.0.1.3,sig,\r\nclient.zip,,,\r\n");
        ScriptedServer server;
        InstallationSettings installation;
        installation.messagingPort = server.port();
        installation.updateHost = http.baseUrl();

        TMainForm form({}, installation, [](const QString &, std::uint16_t) -> std::uint32_t {
            QTest::qFail("no updater may start", __FILE__, __LINE__);
            return 0;
        });
        QVERIFY(!form.quitting());
        server.accept().expectLine("LO:user01,secret");
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        // The manifest offers a newer version and the server is ready, so zero requests shows that
        // the check stopped before fetching.
        QCOMPARE(http.requestCount(manifestPath), 0);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Warning);
        QVERIFY2(
            shown[0].text.startsWith(u"업데이트 모듈 brastovel-update를 불러올 수 없어 업데이트 확인을 건너뜁니다. "
                                     u"Brastovel을 다시 설치하십시오. ("_s),
            qPrintable(shown[0].text));
    }

    // Values of installation.ini that cannot be used: each is reported once at
    // start, nothing is fetched from or connected to them, and each feature
    // that needs one says so again when asked for.
    void unusableInstallationValues()
    {
        seedAutoLogin(true);
        InstallationSettings installation;
        installation.messagingServer = u"msg example"_s;
        installation.webHost = u"=x"_s;
        installation.updateHost = u"htp://update.example.test"_s;
        // The boxes appear in the order of this list, and the loop below compares them one to one.
        // That also fixes the numbers used later: 0 for the messaging server and 1 for the web
        // host.
        installation.problems = {{u"MessagingServer"_s, installation.messagingServer},
                                 {u"WebHost"_s, installation.webHost},
                                 {u"UpdateHost"_s, installation.updateHost}};
        // Each of the three boxes waits for its own answer.
        for (int i = 0; i < 3; ++i)
            Dialogs::Script::answer(QMessageBox::Ok);
        QStringList launched;
        TMainForm form({}, installation, [&](const QString &command, std::uint16_t) {
            launched << command;
            return 0u;
        });
        QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(shown[i].icon, Dialogs::Icon::Critical);
            QCOMPARE(shown[i].text, InstallationSettings::notice(installation.problems[i]));
        }
        QVERIFY(launched.isEmpty());
        // Automatic sign-in is switched on, so staying disconnected means that the unusable server
        // value held it back.
        QCOMPARE(form.connection()->State.load(), Disconnected);

        // Drops the three start-up boxes, so what is shown from here on comes from the two
        // requests below.
        Dialogs::Script::clear();
        Dialogs::Script::answer(QMessageBox::Ok);
        form.signIn().autoLogin();
        Dialogs::Script::answer(QMessageBox::Ok);
        named<QAction>(form, "actHelp")->trigger();
        shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text, InstallationSettings::notice(installation.problems[0]));
        QCOMPARE(shown[1].text, InstallationSettings::notice(installation.problems[1]));
        QCOMPARE(form.connection()->State.load(), Disconnected);
        // The help needs the web host, so asking for it must give the report and open no window.
        QVERIFY(!form.findChild<QWidget *>(u"HelpForm"_s));
    }

    // A host that accepts and never answers, a messaging server that never
    // completes the connect: the window is there at once, paints, and the
    // exit command ends the wait and the program.
    void windowAnswersWhileStartUpWaits_data()
    {
        QTest::addColumn<bool>("updateCheck"); // else: the automatic sign-in waits
        QTest::addColumn<bool>("fromTray");
        QTest::newRow("silent update host, exit from the menu") << true << false;
        QTest::newRow("silent messaging server, exit from the tray") << false << true;
    }

    void windowAnswersWhileStartUpWaits()
    {
        QFETCH(bool, updateCheck);
        QFETCH(bool, fromTray);
        seedAutoLogin(true);
        // The system completes the connection for a listening socket, but nobody reads the
        // request, so the check waits for an answer that does not come.
        QTcpServer silentHost;
        QVERIFY(silentHost.listen(QHostAddress::LocalHost));
        StalledListener silentServer;
        InstallationSettings installation;
        installation.updateHost = u"http://127.0.0.1:%1"_s.arg(silentHost.serverPort());
        installation.messagingPort = silentServer.port();
        // The exit command asks for confirmation. The answer has to be there before the form is
        // built, because the question comes up while the constructor is still running.
        Dialogs::Script::answer(QMessageBox::Yes);
        PaintCounter counter;
        qApp->installEventFilter(&counter);

        bool shown = false;
        bool waiting = false;
        int paints = 0;
        // Looked at until the window is up and the wait has begun: a loaded
        // machine (the sanitizers, a parallel run) can take over a second.
        QTimer look;
        look.setInterval(50);
        QElapsedTimer looking;
        looking.start();
        // Runs inside the event loop of the constructor's wait; the code after the constructor
        // cannot, since it is reached only when the wait is over. The timer fires at all only if
        // the window keeps handling events.
        QObject::connect(&look, &QTimer::timeout, [&] {
            TMainForm *form = shownMainForm();
            if (!form)
                return;
            shown = form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed();
            paints = counter.paints;
            // For the update check the sign of waiting is the connection that reached the silent
            // host. For the sign-in it is the state LoggingIn.
            waiting = updateCheck ? silentHost.hasPendingConnections() : form->connection()->State.load() == LoggingIn;
            // After 10 seconds the exit is triggered even if the window was not seen in order. The
            // constructor can then return and the checks below report what was missing, where the
            // test would otherwise hang.
            if (!(shown && paints > 0 && waiting) && looking.elapsed() < 10000)
                return;
            // Stopped before the exit is triggered, so that a later tick cannot ask to exit a
            // second time.
            look.stop();
            // The exit is the last entry both in the first menu of the menu bar and in the tray
            // menu. Its text is checked before it is used.
            QMenu *menu = fromTray ? named<QMenu>(*form, "spTray") : form->menuBar()->actions().at(0)->menu();
            QAction *exit = menu->actions().constLast();
            QCOMPARE(exit->text(), u"종료(&X)"_s);
            exit->trigger();
        });
        look.start();
        QElapsedTimer clock;
        clock.start();
        // With /noau there is no update check, so the wait seen in that row belongs to the sign-in
        // alone.
        TMainForm form(updateCheck ? QStringList() : QStringList{u"/noau"_s}, installation);
        const qint64 took = clock.elapsed();
        qApp->removeEventFilter(&counter);
        // The exit command was given outside the main event loop. Without this reset the event
        // loops of later tests would return at once.
        resetAfterExit();

        QVERIFY(shown);
        QVERIFY(paints > 0);
        QVERIFY(waiting);
        // Ended by the exit, well before any give-up limit of the waits.
        QVERIFY2(took < 20000, qPrintable(QString::number(took)));
        QVERIFY(form.quitting());
        QCOMPARE(form.connection()->State.load(), Disconnected);
        const QList<Dialogs::Shown> boxes = Dialogs::Script::shown();
        QCOMPARE(boxes.size(), 1); // the exit question, no error box
        QCOMPARE(boxes[0].text, u"Brastovel을 종료 하시겠습니까?"_s);
    }

    // An update found at start: the updater once, the program ends without
    // signing in, and the destruction still saves.
    void updateThroughTheWindow()
    {
        seedAutoLogin(true);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, signedManifest("1.0.1.3"));
        QTcpServer messaging;
        QVERIFY(messaging.listen(QHostAddress::LocalHost));
        InstallationSettings installation;
        installation.updateHost = host.baseUrl();
        installation.updatePublicKey = TestManifest::devPublicKeyHex();
        installation.messagingPort = messaging.serverPort();
        // The test program's folder is the installation the window sees.
        const QString updater = QCoreApplication::applicationDirPath() + u"/tarnwick"_s;
        QVERIFY(placeUpdater(QCoreApplication::applicationDirPath() + u'/'));
        // The updater must be gone afterwards: the test of an update that cannot be installed
        // begins by checking that there is none in this folder.
        const auto removeUpdater = qScopeGuard([&] { QFile::remove(updater); });
        QStringList launches;
        {
            TMainForm form({}, installation, [&](const QString &line, std::uint16_t) {
                launches.append(line);
                return 0u;
            });
            resetAfterExit();
            QVERIFY(form.quitting());
            QCOMPARE(launches, QStringList{u"\""_s + form.exeDir() + u"tarnwick\" 1.0.1.2"_s});
            QCOMPARE(form.connection()->State.load(), Disconnected);
            // A short wait gives a connection that is on its way time to arrive, so the check does
            // not pass merely for being early.
            QVERIFY(!messaging.waitForNewConnection(200)); // no "LO:", nor any connect
            QVERIFY(Dialogs::Script::shown().isEmpty());
            // The stored value is the default, true. Finding 0 in the file after the block proves
            // that destroying the form saved its settings.
            form.settings().Alram = false; // a change that only the save can carry
        }
        QSettings ini(SettingsLocation::forCurrentUser().iniPath, QSettings::IniFormat);
        QVERIFY(!ini.contains(u"HWND"_s));
        QVERIFY(!ini.contains(u"PID"_s));
        QCOMPARE(ini.value(u"Option/Alram"_s).toString(), u"0"_s);
        // The update ended this start without signing in, but the user's choice is kept for the
        // next one.
        QCOMPARE(ini.value(u"Option/AutoLogin"_s).toString(), u"1"_s);
        QCOMPARE(launches.size(), 1);
    }

    // Without the updater beside it, an offered update neither ends the
    // client nor keeps it from signing in.
    void updateNotInstallableThroughTheWindow()
    {
        seedAutoLogin(true);
        // An updater left in this folder would make the offer installable, and the window would
        // end instead of signing in.
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + u"/tarnwick"_s));
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody(manifestPath, signedManifest("1.0.1.3"));
        ScriptedServer server;
        InstallationSettings installation;
        installation.updateHost = host.baseUrl();
        installation.updatePublicKey = TestManifest::devPublicKeyHex();
        installation.messagingPort = server.port();
        int launches = 0;
        TMainForm form({}, installation, [&](const QString &, std::uint16_t) {
            ++launches;
            return 0u;
        });
        QVERIFY(!form.quitting());
        QCOMPARE(launches, 0);
        server.accept().expectLine("LO:user01,secret");
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
        QVERIFY2(shown[0].text.startsWith(u"새 버전 1.0.1.3이(가) 나왔지만 여기에는 설치할 수 없습니다"_s),
                 qPrintable(shown[0].text));
    }

    // With automatic sign-in off, the id is still loaded for the user, but no connection is tried.
    // /noau keeps the update check out of the way, so nothing has to be served.
    void noAutoLoginNoConnection()
    {
        seedAutoLogin(false);
        TMainForm form({u"/noau"_s});
        QCOMPARE(form.connection()->State.load(), Disconnected);
        QCOMPARE(form.settings().Userid, QByteArray("user01"));
        QVERIFY(!form.settings().AutoLogin);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestStartup>(argc, argv);
}
#include "tst_startup.moc"
