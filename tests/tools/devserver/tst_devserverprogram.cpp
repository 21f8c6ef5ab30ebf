// The built program: options, the ports it reports, and a refusal to start
// on a taken port.
#include "HttpFetch.h"
#include "LineClient.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

// Reads "name=value" lines from the program's output until both ports are known.
bool readPorts(QProcess &process, quint16 &messaging, quint16 &http)
{
    if (!process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    QByteArray output;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("messaging-port="))
                messaging = static_cast<quint16>(line.mid(15).toUInt());
            if (line.startsWith("http-port="))
                http = static_cast<quint16>(line.mid(10).toUInt());
        }
        if (messaging && http)
            return true;
    }
    return false;
}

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
    QTemporaryDir dir;
    QProcess server;
    server.start(program, {QStringLiteral("--messaging-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                           QStringLiteral("0"), QStringLiteral("--data"), dir.path(),
                           QStringLiteral("--ping-interval"), QStringLiteral("1")});
    quint16 messaging = 0;
    quint16 http = 0;
    QVERIFY2(readPorts(server, messaging, http), server.readAllStandardError().constData());

    LineClient client(messaging);
    client.send("LO:minji,minji123");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:100"));
    QCOMPARE(client.next(3000), QByteArray("ping"));
    QCOMPARE(httpGet(http, QStringLiteral("/brastovel/filelist.txt")).body, QByteArray("1.0.1.2,\r\n"));

    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

void TestDevServerProgram::refusesTakenPort()
{
    QTemporaryDir dir;
    QProcess first;
    first.start(program, {QStringLiteral("--messaging-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                          QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    quint16 messaging = 0;
    quint16 http = 0;
    QVERIFY(readPorts(first, messaging, http));

    QProcess second;
    second.start(program, {QStringLiteral("--messaging-port"), QString::number(messaging),
                           QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("cannot listen on messaging port"));

    first.terminate();
    QVERIFY(first.waitForFinished(5000));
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
