// The built program: options, the ports it reports, and a refusal to start
// on a taken port.
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "LineClient.h"

#include <QProcess>
#include <QTest>

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

} // namespace

class TestDevServerProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithDemoData();
    void refusesTakenPort();
    void hashesPasswordFromInput();
};

void TestDevServerProgram::startsWithDemoData()
{
    DevServerProcess server(program);
    QVERIFY2(server.start({QStringLiteral("--ping-interval"), QStringLiteral("1")}), qPrintable(server.error()));

    LineClient client(server.messagingPort());
    client.send("LO:minji,minji123");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:100"));
    QCOMPARE(client.next(3000), QByteArray("ping"));
    QCOMPARE(httpGet(server.httpPort(), QStringLiteral("/brastovel/filelist.txt")).body, QByteArray("1.0.1.2,\r\n"));

    server.process().terminate();
    QVERIFY(server.process().waitForFinished(5000));
}

void TestDevServerProgram::refusesTakenPort()
{
    DevServerProcess first(program);
    QVERIFY2(first.start(), qPrintable(first.error()));

    QProcess second;
    second.start(program, {QStringLiteral("--messaging-port"), QString::number(first.messagingPort()),
                           QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--data"),
                           first.dataFolder()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("cannot listen on messaging port"));
}

void TestDevServerProgram::hashesPasswordFromInput()
{
    QProcess hasher;
    hasher.start(program, {QStringLiteral("--hash-password")});
    hasher.write("s3cret\n");
    hasher.closeWriteChannel();
    QVERIFY(hasher.waitForFinished(10000));
    const QByteArray hash = hasher.readAllStandardOutput().trimmed();
    QVERIFY2(hash.startsWith("$argon2id$"), hash.constData());
    QVERIFY(!hash.contains("s3cret"));
}

QTEST_GUILESS_MAIN(TestDevServerProgram)
#include "tst_devserverprogram.moc"
