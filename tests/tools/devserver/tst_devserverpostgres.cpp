// Two built stand-ins sharing one PostgreSQL database, which the test starts
// in a folder of its own: a text and a presence cross from one to the other.
#include "DevServerProcess.h"
#include "LineClient.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

// A PostgreSQL server of its own on a free loopback port. PostgreSQL refuses
// to run as root, so as root its programs run as "nobody".
class PostgresServer
{
public:
    ~PostgresServer()
    {
        if (m_started)
            run(u"pg_ctl"_s, {u"-D"_s, dataFolder(), u"-m"_s, u"immediate"_s, u"stop"_s});
    }

    static QString binaries()
    {
        const QStringList versions =
            QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            const QString bin = u"/usr/lib/postgresql/%1/bin"_s.arg(*it);
            if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s))
                return bin;
        }
        return {};
    }

    // Empty on success, otherwise what failed.
    QString start()
    {
        m_bin = binaries();
        if (!m_folder.isValid())
            return u"no temporary folder"_s;
        if (::geteuid() == 0 && ::chown(qPrintable(m_folder.path()), 65534, 65534) != 0)
            return u"cannot hand the folder to nobody"_s;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QString error = run(u"initdb"_s, {u"-D"_s, dataFolder(), u"-A"_s, u"trust"_s, u"-U"_s, u"brastovel"_s, u"-E"_s,
                                          u"UTF8"_s, u"--no-sync"_s});
        if (!error.isEmpty())
            return error;
        error = run(u"pg_ctl"_s,
                    {u"-D"_s, dataFolder(), u"-l"_s, m_folder.filePath(u"log"_s), u"-w"_s, u"-o"_s,
                     u"-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off"_s.arg(m_port).arg(m_folder.path()),
                     u"start"_s});
        if (!error.isEmpty())
            return error;
        m_started = true;
        return run(u"createdb"_s, {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(m_port), u"-U"_s, u"brastovel"_s,
                                   u"brastovel"_s});
    }

    QString url() const { return u"postgresql://brastovel@127.0.0.1:%1/brastovel"_s.arg(m_port); }

private:
    QString dataFolder() const { return m_folder.filePath(u"data"_s); }

    QString run(const QString &name, const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_folder.path());
        const QString binary = m_bin + u'/' + name;
        if (::geteuid() == 0)
            process.start(u"runuser"_s, QStringList{u"-u"_s, u"nobody"_s, u"--"_s, binary} + arguments);
        else
            process.start(binary, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return name + u": "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }

    QTemporaryDir m_folder;
    QString m_bin;
    quint16 m_port = 0;
    bool m_started = false;
};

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
