// Two built stand-ins sharing one PostgreSQL database, which the test starts
// in a folder of its own: a text, a presence and an account's changes cross
// from one to the other.
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "LineClient.h"
#include "PostgresServer.h"

#include <QDeadlineTimer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

// Signs in and completes the sign-in (lists and count fetched).
std::unique_ptr<LineClient> signedIn(quint16 port, const QByteArray &userid, const QByteArray &password)
{
    auto client = std::make_unique<LineClient>(port);
    client->send("LO:" + userid + ',' + password);
    if (client->next(10000) != "R:ak")
        return nullptr;
    client->send("GC:");
    client->next();
    client->send("AC:");
    client->next();
    client->send("RC:");
    if (!client->next().startsWith("RV:"))
        return nullptr;
    return client;
}

// The group and contact lists a fresh sign-in at the port is sent.
QByteArray lists(quint16 port)
{
    auto client = std::make_unique<LineClient>(port);
    client->send("LO:minji,minji123");
    if (client->next(10000) != "R:ak")
        return "<no sign-in>";
    client->send("GC:");
    const QByteArray groups = client->next();
    client->send("AC:");
    return groups + '\n' + client->next();
}

// Waits until a sign-in at the port is sent these lists.
bool listsBecome(quint16 port, const QByteArray &expected, QByteArray &last)
{
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        last = lists(port);
        if (last == expected)
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace

class TestDevServerPostgres : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textCrossesBetweenTwoServers();
    void accountChangesCrossWhole_data();
    void accountChangesCrossWhole();
    void keptTextsAllArriveInOrder();
    void unreadableChangeRefusesRequests();
};

void TestDevServerPostgres::textCrossesBetweenTwoServers()
{
    if (PostgresServer::binaries().isEmpty())
        QSKIP("the PostgreSQL server programs (initdb, pg_ctl) are not installed: apt-get install postgresql");
    PostgresServer postgres;
    const QString error = postgres.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    DevServerProcess first(program);
    QVERIFY2(first.start({u"--database"_s, postgres.url()}), qPrintable(first.error()));
    DevServerProcess second(program);
    QVERIFY2(second.start({u"--database"_s, postgres.url()}), qPrintable(second.error()));

    auto junho = signedIn(first.messagingPort(), "junho", "junho123");
    QVERIFY(junho);
    auto minji = signedIn(second.messagingPort(), "minji", "minji123");
    QVERIFY(minji);
    // Each learns that the other is signed in, across the two servers.
    QCOMPARE(minji->next(), QByteArray("active:1001"));
    QCOMPARE(junho->next(), QByteArray("active:1101"));

    minji->send("H:1001:" + QByteArrayLiteral("\xbe\xc8\xb3\xe7")); // 안녕
    QCOMPARE(junho->next(), "H:1101:" + QByteArrayLiteral("\xbe\xc8\xb3\xe7"));
    junho->send("H:1101:hi{}there");
    QCOMPARE(minji->next(), QByteArray("H:1001:hi<br>there"));

    // Signing in at the other server shuts out the older connection.
    auto junhoAgain = signedIn(second.messagingPort(), "junho", "junho123");
    QVERIFY(junhoAgain);
    QCOMPARE(junho->next(), QByteArray("close"));
}

void TestDevServerPostgres::accountChangesCrossWhole_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QByteArray>("answer"); // "" when the change has none
    QTest::newRow("group added") << QByteArray("GA:new") << QByteArray("GG:4");
    QTest::newRow("group renamed") << QByteArray("GM:2,renamed") << QByteArray();
    QTest::newRow("contact renamed") << QByteArray("UM:1003,01177778888,boss") << QByteArray();
    QTest::newRow("contact moved") << QByteArray("GS:3,1001") << QByteArray();
    QTest::newRow("contact deleted") << QByteArray("UD:1002") << QByteArray();
}

// A change at one server reaches the other's copy of the account whole, and a
// change made there on top of it is stored and reaches the first.
void TestDevServerPostgres::accountChangesCrossWhole()
{
    QFETCH(QByteArray, change);
    QFETCH(QByteArray, answer);
    if (PostgresServer::binaries().isEmpty())
        QSKIP("the PostgreSQL server programs (initdb, pg_ctl) are not installed: apt-get install postgresql");
    PostgresServer postgres;
    const QString error = postgres.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DevServerProcess first(program);
    QVERIFY2(first.start({u"--database"_s, postgres.url()}), qPrintable(first.error()));
    DevServerProcess second(program);
    QVERIFY2(second.start({u"--database"_s, postgres.url()}), qPrintable(second.error()));

    auto atFirst = signedIn(first.messagingPort(), "minji", "minji123");
    QVERIFY(atFirst);
    atFirst->send(change);
    if (!answer.isEmpty())
        QCOMPARE(atFirst->next(), answer);
    const QByteArray changed = lists(first.messagingPort());
    QVERIFY(changed.contains("AC:"));
    QByteArray seen;
    QVERIFY2(listsBecome(second.messagingPort(), changed, seen), seen.constData());

    // The second server numbers its own addition after everything it was told.
    auto atSecond = signedIn(second.messagingPort(), "minji", "minji123");
    QVERIFY(atSecond);
    atSecond->send("GA:later");
    QCOMPARE(atSecond->next(), change.startsWith("GA:") ? QByteArray("GG:5") : QByteArray("GG:4"));
    const QByteArray both = lists(second.messagingPort());
    QVERIFY2(both.contains("later/"), both.constData());
    QVERIFY2(listsBecome(first.messagingPort(), both, seen), seen.constData());
    QVERIFY(!second.process().readAllStandardError().contains("could not be stored"));
}

// Kept at one server, taken at the other as fast as the client reads them,
// far more than the output a client may leave unread.
void TestDevServerPostgres::keptTextsAllArriveInOrder()
{
    if (PostgresServer::binaries().isEmpty())
        QSKIP("the PostgreSQL server programs (initdb, pg_ctl) are not installed: apt-get install postgresql");
    PostgresServer postgres;
    const QString error = postgres.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DevServerProcess first(program);
    QVERIFY2(first.start({u"--database"_s, postgres.url()}), qPrintable(first.error()));
    DevServerProcess second(program);
    QVERIFY2(second.start({u"--database"_s, postgres.url()}), qPrintable(second.error()));

    constexpr int count = 100; // minji's whole recharge count
    const auto text = [](int i) {
        const QByteArray head = QByteArray::number(i) + ' ';
        return head + QByteArray(11000 - head.size(), 'x');
    };
    auto minji = signedIn(first.messagingPort(), "minji", "minji123");
    QVERIFY(minji);
    for (int i = 0; i < count; ++i)
        minji->send("H:1001:" + text(i));
    minji->send("RC:");
    QCOMPARE(minji->next(30000), QByteArray("RV:0"));

    auto junho = signedIn(second.messagingPort(), "junho", "junho123");
    QVERIFY(junho);
    QCOMPARE(junho->next(), QByteArray("active:1101"));
    for (int i = 0; i < count; ++i)
        QCOMPARE(junho->next(), "H:1101:" + text(i));
    junho->send("LX:");
    QVERIFY(junho->waitDisconnected());

    auto again = signedIn(first.messagingPort(), "junho", "junho123");
    QVERIFY(again);
    QCOMPARE(again->next(), QByteArray("active:1101"));
    QVERIFY(again->quietFor(500));
}

// A change made at one server that the other cannot read (its table gone
// for a while): the other answers nothing for the account rather than act on
// its old copy, and once it can read again it answers from the change.
void TestDevServerPostgres::unreadableChangeRefusesRequests()
{
    if (PostgresServer::binaries().isEmpty())
        QSKIP("the PostgreSQL server programs (initdb, pg_ctl) are not installed: apt-get install postgresql");
    PostgresServer postgres;
    const QString error = postgres.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DevServerProcess first(program);
    QVERIFY2(first.start({u"--database"_s, postgres.url()}), qPrintable(first.error()));
    DevServerProcess second(program);
    QVERIFY2(second.start({u"--database"_s, postgres.url()}), qPrintable(second.error()));
    auto minji = signedIn(second.messagingPort(), "minji", "minji123");
    QVERIFY(minji);

    QCOMPARE(postgres.sql(u"ALTER TABLE user_groups RENAME TO user_groups_away"_s), QString());
    const HttpResult charged =
        httpPost(first.httpPort(), u"/zaddpay.asp"_s, "UserID=minji&Password=minji123&Count=50&Action=Charge");
    QVERIFY2(charged.text().contains(u"현재 충전 건수는 150건"_s), charged.body.constData());
    QByteArray log;
    QVERIFY(QTest::qWaitFor(
        [&] {
            log += second.process().readAllStandardError();
            return log.contains("cannot reload minji");
        },
        10000));
    minji->send("RC:");
    QVERIFY(minji->quietFor(500));

    QCOMPARE(postgres.sql(u"ALTER TABLE user_groups_away RENAME TO user_groups"_s), QString());
    minji->send("RC:");
    QCOMPARE(minji->next(), QByteArray("RV:150"));
}

QTEST_GUILESS_MAIN(TestDevServerPostgres)
#include "tst_devserverpostgres.moc"
