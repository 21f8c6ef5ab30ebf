// The client against the built stand-in program, on a real X server: the
// built client program signs in by itself, and the main window shows what the
// stand-in's demo data holds for minji.
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"
#include "client/shell/ArrivalSoundPlayer.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/TMainForm.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "DemoAccount.h"
#include "DevServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace DemoAccount;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtClientSignsInByItself();
    void windowShowsTheDemoAccount();
};

void TestEndToEnd::builtClientSignsInByItself()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));

    // An installation of its own, pointed at the stand-in.
    QTemporaryDir installation;
    const QString program = installation.filePath(u"brastovel"_qs);
    QVERIFY(QFile::copy(clientProgram, program));
    QVERIFY(DemoAccount::writeInstallationIni(installation.path(), server.messagingPort(), server.httpPort()));

    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    seedMinji(configHome.path(), clientProgram);

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_qs, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtimeDir.path());
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(program, {});
    QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));

    // The phone's answer reaches minji only through a signed-in client that
    // has fetched its lists.
    QDeadlineTimer deadline(60000);
    bool delivered = false;
    while (!delivered && client.state() == QProcess::Running && !deadline.hasExpired()) {
        delivered = answerAsPhone(server.httpPort(), sujinPhone, u"도착했어요"_qs);
        if (!delivered)
            QTest::qWait(200);
    }
    QVERIFY2(client.state() == QProcess::Running, "the client ended by itself");
    QVERIFY(delivered);

    client.kill();
    QVERIFY(client.waitForFinished(10000));

    // Killed while running: the settings still read back as seeded.
    ClientSettings loaded;
    QWidget window;
    ArrivalSoundPlayer player;
    storeIn(configHome.path(), clientProgram).LoadSettings(loaded, window, player, u"http://127.0.0.1:1"_qs, 1);
    QCOMPARE(loaded.Userid, QByteArray("minji"));
    QCOMPARE(loaded.Password, QByteArray("minji123"));
    QVERIFY(loaded.AutoLogin);
    QVERIFY(loaded.SavePassword);
    QCOMPARE(loaded.AlramFile, u"Alarm.wav"_qs);
}

void TestEndToEnd::windowShowsTheDemoAccount()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));
    seedMinji(qEnvironmentVariable("XDG_CONFIG_HOME"), clientProgram);

    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = QStringLiteral("http://127.0.0.1:%1").arg(server.httpPort());
    installation.updateHost = installation.webHost;

    // A message box (a refused sign-in, a failed update check) is answered
    // rather than left waiting, and fails the test below.
    Dialogs::Script::answer(QMessageBox::Ok);
    // With the start-up update check, which finds the client's own version.
    TMainForm form({}, installation);
    QVERIFY(!form.Quitting);
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(form.spSkinStatusPanel1->text(), u"현재 충전 건수는 100건 입니다."_qs, 30000);
    QCOMPARE(form.Connection->State.load(), LoggedIn);
    QCOMPARE(form.idState->text(), u"minji"_qs);

    QStringList captions;
    for (ContactNode *node : form.TVuserlist->nodesInOrder())
        captions.append((node->parent() ? u"-"_qs : QString()) + node->text(0));
    QCOMPARE(captions, (QStringList{u"친구 (2)"_qs, u"-준호"_qs, u"-수진"_qs, u"회사 (1)"_qs, u"-김부장"_qs,
                                    u"가족 (1)"_qs, u"-엄마"_qs, u"택배기사"_qs}));

    QVERIFY(answerAsPhone(server.httpPort(), sujinPhone, u"문 앞에 두었습니다\n감사합니다"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(form.Connection->Msg, "H:1002:" + Cp949::encode(u"문 앞에 두었습니다<br>감사합니다"),
                              10000);
    QCOMPARE(Dialogs::Script::shown().size(), 0);
}

int main(int argc, char **argv)
{
    // Private settings and lock folders for the window made in this process.
    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_qs);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endtoend.moc"
