// Two built stand-ins sharing one PostgreSQL database, which the test starts
// in a folder of its own: a text and a presence cross from one to the other.
#include "DevServerProcess.h"
#include "LineClient.h"
#include "PostgresServer.h"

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

} // namespace

class TestDevServerPostgres : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textCrossesBetweenTwoServers();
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

QTEST_GUILESS_MAIN(TestDevServerPostgres)
#include "tst_devserverpostgres.moc"
