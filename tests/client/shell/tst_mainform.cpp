#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/ScriptedServer.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QStringList noUpdateCheck{QStringLiteral("/noau")};

// A menu as captions, "-" for a separator.
QStringList captions(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions)
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void window()
    {
        TMainForm form(noUpdateCheck);
        QCOMPARE(form.windowTitle(), u"Brastovel"_qs);
        QCOMPARE(form.idState->text(), u"로그인 하십시오."_qs);
        QCOMPARE(form.Connection->State.load(), Disconnected);
        QVERIFY(!form.Quitting);
        QVERIFY(form.ExeDir.endsWith(QLatin1Char('/')));
        QCOMPARE(form.ExeDir, QCoreApplication::applicationDirPath() + u"/"_qs);
        QVERIFY(!form.PingTimer->isActive());
        QCOMPARE(form.PingTimer->interval(), 5000);
    }

    void menus()
    {
        TMainForm form(noUpdateCheck);
        QCOMPARE(captions(form.menuBar()->actions()),
                 (QStringList{u"파일(&F)"_qs, u"대화상대(&C)"_qs, u"그룹전송(&M)"_qs, u"도움말(&H)"_qs}));
        const QList<QAction *> top = form.menuBar()->actions();
        QCOMPARE(captions(top[0]->menu()->actions()),
                 (QStringList{u"로그인(&I)"_qs, u"로그아웃(&N)"_qs, u"-"_qs, u"충전하기(&M)"_qs, u"옵션(&O)"_qs,
                              u"-"_qs, u"종료(&X)"_qs}));
        QCOMPARE(captions(top[1]->menu()->actions()),
                 (QStringList{u"메시지 보내기(&S)"_qs, u"-"_qs, u"대화상대 추가(&A)"_qs, u"대화상대 등록정보(&R)"_qs,
                              u"대화상대 삭제(&D)"_qs, u"-"_qs, u"새 그룹 만들기(&N)"_qs, u"그룹이름 바꾸기(&R)"_qs,
                              u"그룹 삭제(&D)"_qs}));
        QCOMPARE(captions(top[2]->menu()->actions()), QStringList{u"그룹전송(&G)"_qs});
        QCOMPARE(captions(top[3]->menu()->actions()),
                 (QStringList{u"도움말(&H)"_qs, u"-"_qs, u"Brastovel에 대하여...(&A)"_qs}));
        QCOMPARE(captions(form.spGroup->actions()),
                 (QStringList{u"새 그룹 만들기(&N)"_qs, u"-"_qs, u"그룹이름 바꾸기(&R)"_qs, u"그룹 삭제(&D)"_qs}));
        QCOMPARE(captions(form.spUser->actions()),
                 (QStringList{u"메시지 보내기(&S)"_qs, u"-"_qs, u"대화상대 등록정보(&R)"_qs, u"대화상대 추가(&A)"_qs,
                              u"대화상대 삭제(&D)"_qs}));
        QCOMPARE(captions(form.spTray->actions()), (QStringList{u"Brastovel 열기(&O)"_qs, u"-"_qs, u"종료(&X)"_qs}));
        QCOMPARE(form.spTrayIcon1->contextMenu(), form.spTray);
        QCOMPARE(form.actClose->text(), u"닫기(&C)"_qs);
    }

    void connectionHandlersBound()
    {
        TMainForm form(noUpdateCheck);
        TBRV &c = *form.Connection;
        QCOMPARE(c.parent(), &form);
        QVERIFY(c.OnConnect == TNotifyEvent::of(&form, &TMainForm::ConnectionConnect));
        QVERIFY(c.OnDisconnect == TNotifyEvent::of(&form, &TMainForm::ConnectionDisconnect));
        QVERIFY(c.OnLogin_Ok == TEventProc::of(&form, &TMainForm::ConnectionLogin_Ok));
        QVERIFY(c.OnLogin_NotOk == TEventProc::of(&form, &TMainForm::ConnectionLogin_NotOk));
        QVERIFY(c.OnShutOut == TEventProc::of(&form, &TMainForm::ConnectionShutOut));
        QVERIFY(c.OnActiveGroupList == TEventProc::of(&form, &TMainForm::ConnectionActiveGroupList));
        QVERIFY(c.OnActiveList == TEventProc::of(&form, &TMainForm::ConnectionActiveList));
        QVERIFY(c.OnCheckMoney == TEventProc::of(&form, &TMainForm::ConnectionCheckMoney));
        QVERIFY(c.OnMessage == TEventProc::of(&form, &TMainForm::ConnectionMessage));
        QVERIFY(c.OnActiveMessage == TEventProc::of(&form, &TMainForm::ConnectionActiveMessage));
        QVERIFY(c.OnGroupAdd == TEventProc::of(&form, &TMainForm::ConnectionGroupAdd));
        QVERIFY(c.OnUserAdd == TEventProc::of(&form, &TMainForm::ConnectionUserAdd));
        QVERIFY(!c.OnThreadDisconnect);
        QVERIFY(!c.OnPing);
        QVERIFY(!c.OnExpire);
    }

    void connectionEventsReachTheWindow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("R:ak") << QByteArray("R:ak");
        QTest::newRow("R:n") << QByteArray("R:nus");
        QTest::newRow("GR:") << QByteArray("GR:1,a/");
        QTest::newRow("AC:") << QByteArray("AC:1,2/");
        QTest::newRow("RV:") << QByteArray("RV:12");
        QTest::newRow("H:") << QByteArray("H:0101234:hi");
        QTest::newRow("active:") << QByteArray("active:0101234");
        QTest::newRow("GG:") << QByteArray("GG:3");
        QTest::newRow("P:") << QByteArray("P:1");
        QTest::newRow("close") << QByteArray("close");
    }

    void connectionEventsReachTheWindow()
    {
        // The line is stored in Msg only on its way to a bound handler.
        QFETCH(QByteArray, line);
        Dialogs::Script::answer(QMessageBox::Ok); // refusal and shut-out show a box
        ScriptedServer server;
        TMainForm form(noUpdateCheck);
        form.Connection->Host = u"127.0.0.1"_qs;
        form.Connection->Port = server.port();
        server.accept().sendLine(line);
        QVERIFY(form.Connection->Connect());
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        QTRY_COMPARE(form.Connection->Msg, line);
    }

    void destructionSignsOut()
    {
        ScriptedServer server;
        {
            TMainForm form(noUpdateCheck);
            form.Connection->Host = u"127.0.0.1"_qs;
            form.Connection->Port = server.port();
            QVERIFY(form.Connection->Connect());
        }
        server.accept().expectLine("LO:,").expectLine("LX:").expectClosed();
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
    }

    void closingKeepsTheProgramRunning()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); // as on these machines
        TMainForm form(noUpdateCheck);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);

        QVERIFY(!form.close());
        // Without a tray the window is minimized rather than hidden away.
        QTRY_VERIFY(form.isMinimized());
        QVERIFY(form.isVisible());
        QVERIFY(!form.Quitting);

        form.actRestore->trigger();
        QTRY_VERIFY(!form.isMinimized());
        form.actClose->trigger();
        QTRY_VERIFY(form.isMinimized());
        QCOMPARE(quitting.size(), 0);
    }

    void exitAnsweredNo()
    {
        TMainForm form(noUpdateCheck);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        Dialogs::Script::answer(QMessageBox::No);

        form.actExit->trigger();

        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, u"Brastovel를 종료 하시겠습니까?"_qs);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        QVERIFY(!form.Quitting);
        QTest::qWait(50);
        QCOMPARE(quitting.size(), 0);
    }

    // Last: it ends the application's event loop.
    void exitAnsweredYes()
    {
        TMainForm form(noUpdateCheck);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Dialogs::Script::answer(QMessageBox::Yes);
        QTimer::singleShot(0, form.actExit, &QAction::trigger);
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); }); // only if the exit failed
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(form.Quitting);
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestMainForm>(argc, argv);
}
#include "tst_mainform.moc"
