// Two clients chat through the built stand-in on a real X server: junho in
// this process, minji as the built client program, typed into through the X
// server with xdotool.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);
const QString clientProgram = QStringLiteral(BRASTOVEL_PROGRAM);

} // namespace

class TestConversationEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chatBetweenTwoClients();
};

void TestConversationEndToEnd::chatBetweenTwoClients()
{
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QFAIL("xdotool is needed to type into the client program (scripts/packages.txt)");
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));

    // junho, in this process, signs in and writes to minji, who is signed out.
    Dialogs::Script::answer(QMessageBox::Ok); // a refusal or shut-out would fail below
    InstallationSettings installation;
    installation.messagingPort = server.messagingPort();
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(server.httpPort());
    installation.updateHost = installation.webHost;
    TMainForm junho({u"/noau"_s}, installation);
    junho.connection()->Host = u"127.0.0.1"_s;
    junho.connection()->Port = server.messagingPort();
    junho.connection()->Userid = "junho";
    junho.connection()->Password = "junho123";
    QVERIFY(junho.connection()->Connect());
    QTRY_COMPARE_WITH_TIMEOUT(junho.connection()->CashCount, 20, 30000);
    QCOMPARE(junho.connection()->State.load(), LoggedIn);

    named<ContactTree>(junho, "TVuserlist")
        ->setCurrentItem(named<ContactTree>(junho, "TVuserlist")->FindContactByPort("1101")); // 민지
    named<QAction>(junho, "actSendText")->trigger();
    TSessionForm *toMinji = junho.FindSession("1101");
    QVERIFY(toMinji);
    toMinji->SendText->setPlainText(u"민지야 로그인하면 봐"_s);
    toMinji->SendBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(junho.connection()->CashCount, 19, 10000); // the server's count after the send

    // minji's client program starts and signs in by itself.
    QTemporaryDir installationDir;
    const QString program = installationDir.filePath(u"brastovel"_s);
    QVERIFY(QFile::copy(clientProgram, program));
    QVERIFY(DemoAccount::writeInstallationIni(installationDir.path(), server.messagingPort(), server.httpPort()));
    QTemporaryDir configHome;
    QTemporaryDir runtimeDir;
    DemoAccount::seedMinji(configHome.path(), clientProgram);
    QProcess minji;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir.path());
    minji.setProcessEnvironment(environment);
    minji.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    minji.start(program, {u"/noau"_s});
    QVERIFY2(minji.waitForStarted(10000), qPrintable(minji.errorString()));

    // The kept text opens her conversation window, with the caption of every one.
    QStringList windows;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(windows = DemoAccount::xdotool({u"search"_s, u"--all"_s, u"--pid"_s, QString::number(minji.processId()),
                                          u"--onlyvisible"_s, u"--name"_s, u"^문자 대화창$"_s}))
             .isEmpty(),
        30000);
    QCOMPARE(windows.size(), 1);
    // Her sign-in announced her to junho: his window keeps its partner.
    QCOMPARE(junho.SessionList(), QList<TSessionForm *>{toMinji});

    // minji types a reply into that window through the X server and sends it
    // with the button's mnemonic.
    const QString window = windows.first();
    DemoAccount::xdotool({u"windowmap"_s, u"--sync"_s, window});
    DemoAccount::xdotool({u"windowfocus"_s, u"--sync"_s, window});
    QTest::qWait(500);
    DemoAccount::xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"thanks junho"_s});
    DemoAccount::xdotool({u"key"_s, u"alt+s"_s});

    QTRY_VERIFY_WITH_TIMEOUT(toMinji->transcript().size() == 2, 20000);
    QCOMPARE(toMinji->transcript().at(0).name, u"junho :"_s);
    QCOMPARE(toMinji->transcript().at(1).name, u"민지 :"_s);
    QCOMPARE(toMinji->transcript().at(1).lines, QStringList{u"thanks junho"_s});

    minji.kill();
    QVERIFY(minji.waitForFinished(10000));
    QCOMPARE(Dialogs::Script::shown().size(), 0);
}

int main(int argc, char **argv)
{
    // Private settings and runtime folders for the windows made in this process.
    return clientTestMain<TestConversationEndToEnd>(argc, argv);
}
#include "tst_conversationendtoend.moc"
