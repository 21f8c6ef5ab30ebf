// brastovel-copydata against the built client program on a real X server:
// the running client of the session takes the frame; once it is gone the
// sender says so.
#include "DemoAccount.h"
#include "DevServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);
const QString copyDataProgram = QStringLiteral(BRASTOVEL_COPYDATA_PROGRAM);

// The status stays -1 when the sender did not finish, which matches neither of the exit codes
// expected below.
struct Run
{
    int status = -1;
    QByteArray standardError;
};

// The environment must be the client's own, since its XDG_RUNTIME_DIR decides which session's
// socket is meant. A sender still running after 15 seconds is ended when its QProcess goes out of
// scope.
Run sendText(const QProcessEnvironment &environment, const QString &kind, const QString &text)
{
    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.start(copyDataProgram, {kind, text});
    if (!sender.waitForFinished(15000))
        return {};
    return {sender.exitCode(), sender.readAllStandardError()};
}

} // namespace

class TestCopyDataEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void senderReachesTheRunningClientOnly()
    {
        DevServerProcess server(devServerProgram);
        QVERIFY2(server.start(), qPrintable(server.error()));
        QTemporaryDir installation;
        const QString program = installation.filePath(u"brastovel"_s);
        // The client runs from a copy so that installation.ini can lie beside it without touching
        // the build folder.
        QVERIFY(QFile::copy(clientProgram, program));
        QVERIFY(DemoAccount::writeInstallationIni(installation.path(), server.messagingPort(), server.httpPort()));

        QTemporaryDir configHome;
        QTemporaryDir runtimeDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());

        // Declared after the server and the folders, so on an early return the client is ended
        // before they go away.
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program, {u"/noau"_s});
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));

        const QString socket = runtimeDir.filePath(u"brastovel-copydata"_s);
        // The socket appears some time after the process starts; sending earlier could find no
        // receiver.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // Masks the rights of group and others: 0600 leaves 0, while 0644 would leave 044 and
        // fail.
        QCOMPARE(int(info.st_mode & 077), 0);

        // No conversation window is open: the client takes the text and ignores it.
        const Run taken = sendText(environment, u"0"_s, u"1002:안녕하세요"_s);
        QCOMPARE(taken.status, 0);
        QVERIFY(taken.standardError.isEmpty());
        // Taking the text must not bring the client down.
        QCOMPARE(client.state(), QProcess::Running);

        // A killed process cannot remove its socket file, so the sender has to notice that nobody
        // listens, even with the file still there.
        client.kill();
        QVERIFY(client.waitForFinished(10000));
        const Run noClient = sendText(environment, u"0"_s, u"1002:안녕하세요"_s);
        QCOMPARE(noClient.status, 1);
        QCOMPARE(QString::fromUtf8(noClient.standardError),
                 u"brastovel-copydata: 이 세션에서 실행 중인 Brastovel이 없습니다. Brastovel을 먼저 실행하십시오\n"_s);
    }
};

// The client has its own process and this one makes no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCopyDataEndToEnd)
#include "tst_copydataendtoend.moc"
