// A lost messaging server, end to end: the main window in this process against
// the built stand-in program on a real X server. The stand-in is stopped and
// started again on the same ports and data while two conversation windows hold
// their transcripts and a draft; and it is not there at the automatic sign-in.
#include "DemoAccount.h"
#include "DevServerProcess.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "client/signin/SignIn.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString devServerProgram = QStringLiteral(DEVSERVER_PROGRAM);

InstallationSettings pointedAt(quint16 messagingPort, quint16 httpPort)
{
    InstallationSettings installation;
    installation.messagingPort = messagingPort;
    installation.webHost = u"http://127.0.0.1:%1"_s.arg(httpPort);
    installation.updateHost = installation.webHost;
    return installation;
}

// Signs in as minji the way the automatic sign-in at start does.
void signInAsMinji(TMainForm &form)
{
    form.settings().Userid = "minji";
    form.settings().Password = "minji123";
    form.signIn().autoLogin();
}

bool signedIn(TMainForm &form, int timeoutMs)
{
    return QTest::qWaitFor([&] { return form.connection()->State == LoggedIn; }, timeoutMs);
}

TSessionForm *openConversation(TMainForm &form, const QByteArray &port)
{
    named<ContactTree>(form, "TVuserlist")
        ->setCurrentItem(named<ContactTree>(form, "TVuserlist")->FindContactByPort(port));
    named<QAction>(form, "actSendText")->trigger();
    return form.FindSession(port);
}

QStringList sameOptions(const DevServerProcess &server)
{
    return {u"--messaging-port"_s, QString::number(server.messagingPort()), u"--http-port"_s,
            QString::number(server.httpPort())};
}

} // namespace

class TestReconnectEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }
    void conversationsOutliveAServerRestart();
    void serverMissingAtAutomaticSignIn();
};

void TestReconnectEndToEnd::conversationsOutliveAServerRestart()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TMainForm form({u"/noau"_s}, pointedAt(server.messagingPort(), server.httpPort()));
    signInAsMinji(form);
    QVERIFY(signedIn(form, 30000));

    // 준호's window holds a sent text and a draft, 수진's a text from her phone.
    const QPointer<TSessionForm> junho(openConversation(form, "1001"));
    const QPointer<TSessionForm> sujin(openConversation(form, "1002"));
    QVERIFY(junho && sujin);
    junho->SendText->setPlainText(u"준호야 안녕"_s);
    junho->SendBtn->click();
    QCOMPARE(junho->transcript().size(), 1);
    QVERIFY(DemoAccount::answerAsPhone(server.httpPort(), DemoAccount::sujinPhone, u"민지야 나 수진"_s));
    QTRY_COMPARE_WITH_TIMEOUT(sujin->transcript().size(), 1, 10000);
    junho->SendText->setPlainText(u"아직 안 보낸 글"_s);

    server.process().terminate();
    QVERIFY(server.process().waitForFinished(10000));
    // Shown at once: the signed-in look goes and the label says what happens.
    QTRY_VERIFY_WITH_TIMEOUT(named<ClickLabel>(form, "idState")->text().startsWith(u"연결이 끊어"_s), 2000);
    QCOMPARE(named<ContactTree>(form, "TVuserlist")->topLevelItemCount(), 0);
    QVERIFY(!named<QAction>(form, "actSendText")->isEnabled());
    QVERIFY(named<ClickLabel>(form, "spSkinStatusPanel1")->text().isEmpty());

    // Offline, the window refuses to send and keeps the text.
    Dialogs::Script::answer(QMessageBox::Ok);
    junho->SendBtn->click();
    QCOMPARE(Dialogs::Script::shown().size(), 1);
    QVERIFY(Dialogs::Script::shown().first().text.contains(u"보내지 못했습니다"_s));
    QCOMPARE(junho->SendText->toPlainText(), u"아직 안 보낸 글"_s);

    // Attempts go on with growing pauses, counted down in the label.
    QTRY_VERIFY_WITH_TIMEOUT(form.signIn().retryTimer().interval() >= 1800, 5000);
    QVERIFY(named<ClickLabel>(form, "idState")->text().contains(u"초 후 다시 연결합니다."_s));

    QVERIFY2(server.start(sameOptions(server)), qPrintable(server.error()));
    QVERIFY(signedIn(form, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!named<ClickLabel>(form, "spSkinStatusPanel1")->text().isEmpty(), 10000);
    QCOMPARE(named<ClickLabel>(form, "idState")->text(), u"minji"_s);
    QCOMPARE(form.SessionList(), (QList<TSessionForm *>{junho, sujin}));
    QCOMPARE(junho->transcript().size(), 1);
    QCOMPARE(sujin->transcript().size(), 1);
    QCOMPARE(sujin->transcript().at(0).lines, QStringList{u"민지야 나 수진"_s});
    QCOMPARE(junho->SendText->toPlainText(), u"아직 안 보낸 글"_s);
    QVERIFY(junho->partnerReachable() && sujin->partnerReachable());

    // The draft goes out once bound again.
    const qint32 before = form.connection()->CashCount;
    junho->SendBtn->click();
    QCOMPARE(junho->transcript().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(form.connection()->CashCount, before - 1, 10000);
    QCOMPARE(Dialogs::Script::shown().size(), 1);
}

void TestReconnectEndToEnd::serverMissingAtAutomaticSignIn()
{
    DevServerProcess server(devServerProgram);
    QVERIFY2(server.start(), qPrintable(server.error()));
    server.process().terminate();
    QVERIFY(server.process().waitForFinished(10000));

    TMainForm form({u"/noau"_s}, pointedAt(server.messagingPort(), server.httpPort()));
    signInAsMinji(form);
    QCOMPARE(form.connection()->State.load(), Disconnected);
    QVERIFY2(named<ClickLabel>(form, "idState")
                 ->text()
                 .startsWith(u"메시지 서버 127.0.0.1:%1에 연결할 수 없습니다."_s.arg(server.messagingPort())),
             qPrintable(named<ClickLabel>(form, "idState")->text()));
    QVERIFY(Dialogs::Script::shown().isEmpty()); // said in the window, no box to dismiss at start

    // Signed in by itself once the server is there.
    QVERIFY2(server.start(sameOptions(server)), qPrintable(server.error()));
    QVERIFY(signedIn(form, 10000));
    QCOMPARE(named<ClickLabel>(form, "idState")->text(), u"minji"_s);
}

int main(int argc, char **argv)
{
    return clientTestMain<TestReconnectEndToEnd>(argc, argv);
}
#include "tst_reconnectendtoend.moc"
