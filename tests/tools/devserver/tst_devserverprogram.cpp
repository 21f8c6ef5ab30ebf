// The built program: options, the ports it reports, and a refusal to start
// on a taken port.
#include "DevServerProcess.h"
#include "HttpFetch.h"
#include "LineClient.h"
#include "common/update/ManifestLines.h"
#include "common/update/UpdateSignature.h"
#include "tests/support/TestManifest.h"
#include "updater/ZipExtractor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString program = QStringLiteral(DEVSERVER_PROGRAM);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file or folder, -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestDevServerProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithDemoData();
    void refusesTakenPort();
    void hashesPasswordFromInput();
    void helpListsTheOptions();
    void passwordInDatabaseAddressRefused();
    void stopSignalStoresEveryChange();
    void exportedDataStartsAnotherServer();
    void offersSignedUpdateOnRequest();
    void phoneSimulatorOnlyWhenAsked();
    void dataPrivateWhateverTheUmask_data();
    void dataPrivateWhateverTheUmask();
};

void TestDevServerProgram::startsWithDemoData()
{
    DevServerProcess server(program);
    QVERIFY2(server.start({u"--ping-interval"_s, u"1"_s}), qPrintable(server.error()));

    LineClient client(server.messagingPort());
    client.send("LO:minji,minji123");
    // Pings go on while the password is checked.
    QByteArray answer = client.next();
    while (answer == "ping")
        answer = client.next();
    QCOMPARE(answer, QByteArray("R:ak"));
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:100"));
    QCOMPARE(client.next(3000), QByteArray("ping"));
    QCOMPARE(httpGet(server.httpPort(), u"/brastovel/filelist.txt"_s).body, QByteArray("1.0.1.2,\r\n"));

    server.process().terminate();
    QVERIFY(server.process().waitForFinished(5000));
}

void TestDevServerProgram::refusesTakenPort()
{
    DevServerProcess first(program);
    QVERIFY2(first.start(), qPrintable(first.error()));

    QProcess second;
    second.start(program, {u"--messaging-port"_s, QString::number(first.messagingPort()), u"--http-port"_s, u"0"_s,
                           u"--data"_s, first.dataFolder()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("cannot listen on messaging port"));
}

void TestDevServerProgram::hashesPasswordFromInput()
{
    QProcess hasher;
    hasher.start(program, {u"--hash-password"_s});
    hasher.write("s3cret\n");
    hasher.closeWriteChannel();
    QVERIFY(hasher.waitForFinished(10000));
    const QByteArray hash = hasher.readAllStandardOutput().trimmed();
    QVERIFY2(hash.startsWith("$argon2id$"), hash.constData());
    QVERIFY(!hash.contains("s3cret"));
}

void TestDevServerProgram::helpListsTheOptions()
{
    QProcess help;
    help.start(program, {u"--help"_s});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char *option : {"--messaging-port", "--http-port", "--data", "--database", "--update-dir",
                               "--ping-interval", "--offer-update", "--hash-password", "--clock-file", "--export-json"})
        QVERIFY2(text.contains(option), option);
}

void TestDevServerProgram::passwordInDatabaseAddressRefused()
{
    QTemporaryDir data;
    QProcess server;
    server.start(program, {u"--messaging-port"_s, u"0"_s, u"--http-port"_s, u"0"_s, u"--data"_s, data.path(),
                           u"--database"_s, u"postgresql://brastovel:Secret99@127.0.0.1:1/brastovel"_s});
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 1);
    const QByteArray error = server.readAllStandardError();
    QVERIFY2(error.contains("~/.pgpass"), error.constData());
    QVERIFY(!error.contains("Secret99"));
}

void TestDevServerProgram::stopSignalStoresEveryChange()
{
    DevServerProcess server(program);
    QVERIFY2(server.start(), qPrintable(server.error()));
    {
        LineClient client(server.messagingPort());
        client.send("LO:junho,junho123");
        QCOMPARE(client.next(), QByteArray("R:ak"));
        for (int i = 0; i < 30; ++i)                              // down to the lowest count a client sends at
            client.send("H:1103:hello " + QByteArray::number(i)); // 아빠, a phone
        client.send("RC:");
        QCOMPARE(client.next(), QByteArray("RV:-10"));
    }
    server.process().terminate();
    QVERIFY(server.process().waitForFinished(5000));
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);

    QVERIFY2(server.start(), qPrintable(server.error()));
    LineClient client(server.messagingPort());
    client.send("LO:junho,junho123");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:-10"));
}

void TestDevServerProgram::exportedDataStartsAnotherServer()
{
    DevServerProcess server(program);
    QVERIFY2(server.start(), qPrintable(server.error()));
    LineClient client(server.messagingPort());
    client.send("LO:junho,junho123");
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("GA:exported");
    QCOMPARE(client.next(), QByteArray("GG:2"));

    // Taken while the server runs. The group is answered before its write
    // reaches the database, so a loaded machine may need another export.
    DevServerProcess other(program);
    const QString exported = QDir(other.dataFolder()).filePath(u"devserver.json"_s);
    const auto exportOnce = [&] {
        QProcess exporter;
        exporter.start(program, {u"--data"_s, server.dataFolder(), u"--export-json"_s, exported});
        if (!exporter.waitForFinished(10000) || exporter.exitCode() != 0)
            return false;
        QFile json(exported);
        return json.open(QIODevice::ReadOnly) && json.readAll().contains("exported");
    };
    QTRY_VERIFY_WITH_TIMEOUT(exportOnce(), 20000);

    QVERIFY2(other.start(), qPrintable(other.error()));
    LineClient again(other.messagingPort());
    again.send("LO:junho,junho123");
    QCOMPARE(again.next(), QByteArray("R:ak"));
    again.send("GC:");
    QVERIFY(again.next().endsWith("/2,exported/"));
}

void TestDevServerProgram::offersSignedUpdateOnRequest()
{
    DevServerProcess server(program);
    QVERIFY2(server.start({u"--offer-update"_s}), qPrintable(server.error()));
    const quint16 http = server.httpPort();

    const HttpResult manifest = httpGet(http, u"/brastovel/filelist.txt"_s);
    QCOMPARE(manifest.status, 200);
    const QList<QByteArray> lines = SplitManifestLines(manifest.body);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("1.0.1.3,"), lines[0].constData());
    QVERIFY(UpdateSignature::verify(lines, TestManifest::devPublicKeyHex()));

    // Each archive is served with the digest its line names and unpacks to
    // what the update promises: the notes, and the built updater itself.
    QTemporaryDir installation;
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split(',');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[1], QByteArray());
        QCOMPARE(fields[2], QByteArray());
        const HttpResult archive = httpGet(http, u"/brastovel/"_s + QString::fromLatin1(fields[0]));
        QCOMPARE(archive.status, 200);
        QCOMPARE(QCryptographicHash::hash(archive.body, QCryptographicHash::Sha256).toHex(), fields[3]);
        QCOMPARE(fields[4], QByteArray::number(archive.body.size()));
        const QString saved = installation.filePath(u"archive.zip"_s);
        QFile out(saved);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(archive.body) == archive.body.size());
        out.close();
        QVERIFY(ExtractZip(saved, installation.path()));
        QFile::remove(saved);
    }
    QStringList installed = QDir(installation.path()).entryList(QDir::Files);
    installed.sort();
    QCOMPARE(installed, (QStringList{u"UPDATE-NOTES.txt"_s, u"tarnwick"_s}));
    QVERIFY(fileBytes(installation.filePath(u"UPDATE-NOTES.txt"_s)).startsWith("Brastovel 1.0.1.3\n"));
    const QString tarnwick = QFileInfo(program).dir().filePath(u"tarnwick"_s);
    QCOMPARE(fileBytes(installation.filePath(u"tarnwick"_s)), fileBytes(tarnwick));
    QVERIFY(QFileInfo(installation.filePath(u"tarnwick"_s)).isExecutable());
    server.process().terminate();
    QVERIFY(server.process().waitForFinished(5000));

    // Started again without the option, the update is withdrawn.
    QVERIFY2(server.start(), qPrintable(server.error()));
    QCOMPARE(httpGet(server.httpPort(), u"/brastovel/filelist.txt"_s).body, QByteArray("1.0.1.2,\r\n"));
}

// Installed, the stand-in shows no phone's texts (find-id answers among them)
// and lets nobody answer as a phone; ./dev run asks for the simulator.
void TestDevServerProgram::phoneSimulatorOnlyWhenAsked()
{
    DevServerProcess installed(program);
    installed.setPhoneSimulator(false);
    QVERIFY2(installed.start(), qPrintable(installed.error()));
    QCOMPARE(httpGet(installed.httpPort(), u"/phone"_s).status, 404);
    QCOMPARE(httpGet(installed.httpPort(), u"/phone?number=01033334444"_s).status, 404);
    const HttpResult home = httpGet(installed.httpPort(), u"/"_s);
    QCOMPARE(home.status, 200);
    QVERIFY(!home.text().contains(u"/phone"_s));

    DevServerProcess development(program);
    QVERIFY2(development.start(), qPrintable(development.error()));
    QCOMPARE(httpGet(development.httpPort(), u"/phone"_s).status, 200);
    QVERIFY(httpGet(development.httpPort(), u"/"_s).text().contains(u"href=\"/phone\""_s));
}

void TestDevServerProgram::dataPrivateWhateverTheUmask_data()
{
    QTest::addColumn<bool>("earlierOpenData");
    QTest::newRow("new data folder") << false;
    QTest::newRow("data an earlier version left readable") << true;
}

// The database holds the password hashes: under umask 0 too, other users of
// the machine can neither list the data folder nor read the database, its
// write-ahead log or an export.
void TestDevServerProgram::dataPrivateWhateverTheUmask()
{
    QFETCH(bool, earlierOpenData);
    QTemporaryDir base;
    const QString data = base.filePath(u"data"_s);
    const QString db = data + u"/devserver.sqlite"_s;
    const auto openUmask = [] { ::umask(0); };
    if (earlierOpenData) {
        DevServerProcess earlier(program);
        QVERIFY2(earlier.start({u"--data"_s, data}), qPrintable(earlier.error()));
        earlier.process().terminate();
        QVERIFY(earlier.process().waitForFinished(5000));
        QVERIFY(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(db, QFileDevice::Permissions(0x6644)));
        QCOMPARE(modeOf(data), 0755);
        QCOMPARE(modeOf(db), 0644);
    }

    DevServerProcess server(program);
    server.process().setChildProcessModifier(openUmask);
    QVERIFY2(server.start({u"--data"_s, data}), qPrintable(server.error()));
    LineClient minji(server.messagingPort());
    minji.send("LO:minji,minji123");
    QCOMPARE(minji.next(10000), QByteArray("R:ak"));
    minji.send("GA:written");
    QCOMPARE(minji.next(), QByteArray("GG:4"));
    QTRY_VERIFY(QFileInfo(db + u"-wal"_s).size() > 0);
    QCOMPARE(modeOf(data), 0700);
    for (const QString &file : {db, db + u"-wal"_s, db + u"-shm"_s})
        QVERIFY2(modeOf(file) == 0600, qPrintable(u"%1: %2"_s.arg(file).arg(modeOf(file), 0, 8)));

    QProcess exporter;
    exporter.setChildProcessModifier(openUmask);
    const QString exported = base.filePath(u"export.json"_s);
    exporter.start(program, {u"--data"_s, data, u"--export-json"_s, exported});
    QVERIFY(exporter.waitForFinished(10000));
    QCOMPARE(exporter.exitCode(), 0);
    QCOMPARE(modeOf(exported), 0600);
}

QTEST_GUILESS_MAIN(TestDevServerProgram)
#include "tst_devserverprogram.moc"
