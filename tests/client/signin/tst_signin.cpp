#include "client/contacts/ContactTree.h"
#include "client/signin/SignIn.h"
#include "client/messaging/TBRV.h"
#include "client/signin/TLogin.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/ScriptedServer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

const QStringList noUpdateCheck{QStringLiteral("/noau")};

// Runs fn on the next modal dialog as soon as it is shown.
void whenModal(std::function<void(QWidget *)> fn)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            poll->stop();
            fn(modal);
        }
    });
    poll->start(5);
}

// Answers the login dialog that the window's sign-in action opens.
void signInThroughDialog(TMainForm &form, const QString &user, const QString &password)
{
    whenModal([user, password](QWidget *modal) {
        auto *login = qobject_cast<TLogin *>(modal);
        QVERIFY(login);
        login->Userid->setText(user);
        login->Password->setText(password);
        login->btnOK->click();
    });
    form.actLogin->trigger();
}

// The main window against a scripted server.
struct Client
{
    ScriptedServer server;
    std::unique_ptr<TMainForm> form;

    Client()
    {
        InstallationSettings installation;
        installation.messagingPort = server.port();
        form = std::make_unique<TMainForm>(noUpdateCheck, installation);
        form->show();
    }

    TBRV &connection() { return *form->Connection; }

    void loginDialog(const QString &user, const QString &password) { signInThroughDialog(*form, user, password); }

    // Runs the server's queued steps; false (with the reason logged) on failure.
    bool done()
    {
        const bool ok = server.waitDone();
        if (!ok)
            qWarning("%s", qPrintable(server.error()));
        return ok;
    }

    // The whole exchange up to the recharge count.
    bool signIn()
    {
        loginDialog(u"user01"_qs, u"secret"_qs);
        server.accept()
            .expectLine("LO:user01,secret")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine("GR:3,Family/7,Work")
            .expectLine("AC:")
            .sendLine("AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0")
            .expectLine("RC:")
            .sendLine("RV:150");
        return done() && QTest::qWaitFor([this] { return !form->spSkinStatusPanel1->text().isEmpty(); });
    }

    QStringList treeCaptions() const
    {
        QStringList captions;
        for (ContactNode *node : form->TVuserlist->nodesInOrder())
            captions.append((node->parent() ? u"-"_qs : QString()) + node->text(0));
        return captions;
    }

    QList<bool> signedInActionsEnabled() const
    {
        QList<bool> enabled;
        for (QAction *a : {form->actLogout, form->actAddUser, form->actNewGroup, form->actMoney, form->actMemberInfo,
                           form->actGroupSend, form->actRenameGroup, form->actDeleteGroup, form->actSendText,
                           form->actDeleteUser})
            enabled.append(a->isEnabled());
        return enabled;
    }

    void expectSignedOutLook()
    {
        QCOMPARE(connection().State.load(), Disconnected);
        QCOMPARE(form->idState->text(), u"로그인 하십시오."_qs);
        QCOMPARE(form->spSkinStatusPanel1->text(), QString());
        QVERIFY(form->Logopanel->isVisible());
        QVERIFY(form->actLogin->isEnabled());
        QVERIFY(!signedInActionsEnabled().contains(true));
        QVERIFY(!form->PingTimer->isActive());
        QCOMPARE(form->TVuserlist->topLevelItemCount(), 0);
    }
};

QString lastShownText()
{
    const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void wholeExchange()
    {
        Client c;
        c.expectSignedOutLook();

        c.loginDialog(u"user01"_qs, u"secret"_qs);
        c.server.accept().expectLine("LO:user01,secret");
        QVERIFY(c.done());
        QCOMPARE(c.connection().State.load(), LoggingIn);
        QCOMPARE(c.form->idState->text(), u"로그인 중 입니다..."_qs);
        QVERIFY(c.form->actLogin->isEnabled());
        QCOMPARE(c.form->Settings.Userid, QByteArray("user01"));

        c.server.sendLine("R:ak").expectLine("GC:").sendLine("GR:3,Family/7,Work").expectLine("AC:");
        QVERIFY(c.done());
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_qs, u"Work"_qs}));
        QCOMPARE(c.connection().State.load(), LoggingIn);

        c.server.sendLine("AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0").expectLine("RC:");
        QVERIFY(c.done());
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_qs, u"Work (1)"_qs, u"-Kim"_qs, u"Lee"_qs}));
        QVERIFY(c.form->TVuserlist->topLevelItem(1)->isExpanded());
        QCOMPARE(c.connection().State.load(), LoggedIn);
        QCOMPARE(c.form->idState->text(), u"user01"_qs);
        QVERIFY(!c.form->Logopanel->isVisible());
        QVERIFY(!c.form->actLogin->isEnabled());
        QVERIFY(!c.signedInActionsEnabled().contains(false));
        QVERIFY(c.form->PingTimer->isActive());
        QCOMPARE(c.form->spSkinStatusPanel1->text(), QString());

        c.server.sendLine("RV:150");
        QVERIFY(c.done());
        QTRY_COMPARE(c.form->spSkinStatusPanel1->text(), u"현재 충전 건수는 150건 입니다."_qs);
        QCOMPARE(c.connection().CashCount, 150);

        // The lists are taken only while signing in.
        c.server.sendLine("GR:9,Late/").sendLine("AC:0,Late,0,V,zz,0").sendLine("RV:151");
        QVERIFY(c.done());
        QTRY_COMPARE(c.connection().CashCount, 151);
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_qs, u"Work (1)"_qs, u"-Kim"_qs, u"Lee"_qs}));
    }

    void refusal_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such user") << QByteArray("R:nus") << u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_qs;
        QTest::newRow("no such user, more text") << QByteArray("R:nus 12") << u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_qs;
        QTest::newRow("wrong password") << QByteArray("R:npass") << u"로그인 오류 : 패스워드가 틀립니다."_qs;
        QTest::newRow("wrong password, more text") << QByteArray("R:npassword") << u"로그인 오류 : 패스워드가 틀립니다."_qs;
        QTest::newRow("other") << QByteArray("R:nope") << u"로그인 오류"_qs;
        QTest::newRow("short") << QByteArray("R:n") << u"로그인 오류"_qs;
    }

    void refusal()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        Client c;
        Dialogs::Script::answer(QMessageBox::Ok);
        c.loginDialog(u"user01"_qs, u"secret"_qs);
        c.server.accept().expectLine("LO:user01,secret").sendLine(line).expectLine("LX:").expectClosed();
        QVERIFY(c.done());
        QTRY_COMPARE(lastShownText(), text);
        QCOMPARE(Dialogs::Script::shown().last().icon, Dialogs::Icon::Critical);
        c.expectSignedOutLook();
    }

    void shutOutWhileSignedIn()
    {
        Client c;
        QVERIFY(c.signIn());
        Dialogs::Script::answer(QMessageBox::Ok);
        c.server.sendLine("close").expectLine("LY:").expectClosed();
        QVERIFY(c.done());
        QTRY_COMPARE(lastShownText(), u"다른 곳에서 로그인을 하였거나 서버의 임시 조치입니다!"_qs);
        QCOMPARE(Dialogs::Script::shown().last().icon, Dialogs::Icon::Information);
        c.expectSignedOutLook();
    }

    void signOut()
    {
        Client c;
        QVERIFY(c.signIn());
        Dialogs::Script::answer(QMessageBox::No);
        c.form->actLogout->trigger();
        QCOMPARE(lastShownText(), u"user01님 로그아웃 하시겠습니까?"_qs);
        QCOMPARE(c.connection().State.load(), LoggedIn);

        Dialogs::Script::answer(QMessageBox::Yes);
        c.form->actLogout->trigger();
        c.server.expectLine("LX:").expectClosed();
        QVERIFY(c.done());
        c.expectSignedOutLook();
    }

    void watchdogSignsInAgain()
    {
        Client c;
        QVERIFY(c.signIn());
        c.form->PingTimer->stop(); // ticks are driven by hand below
        for (int tick = 1; tick <= 10; ++tick)
            c.form->SignInControl->PingTimerTimer();
        QCOMPARE(c.connection().State.load(), LoggedIn);
        QCOMPARE(c.connection().MissedPings.load(), 10);

        // A ping resets the count.
        c.server.sendLine("ping").expectLine("pong");
        QVERIFY(c.done());
        QTRY_COMPARE(c.connection().MissedPings.load(), 0);
        for (int tick = 1; tick <= 10; ++tick)
            c.form->SignInControl->PingTimerTimer();
        QCOMPARE(c.connection().State.load(), LoggedIn);

        c.form->SignInControl->PingTimerTimer(); // the eleventh
        c.server.expectLine("LX:").expectClosed().accept().expectLine("LO:user01,secret");
        QVERIFY(c.done());
        QCOMPARE(c.connection().State.load(), LoggingIn);
        QCOMPARE(c.treeCaptions(), QStringList());
        QVERIFY(!c.form->PingTimer->isActive());
        QCOMPARE(c.form->idState->text(), u"로그인 중 입니다..."_qs);
    }

    void rechargeCount_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("bare") << QByteArray("RV:") << u"현재 충전 건수는 0건 입니다."_qs << 0;
        QTest::newRow("blanks only") << QByteArray("RV:   ") << u"현재 충전 건수는 0건 입니다."_qs << 0;
        QTest::newRow("negative") << QByteArray("RV:-5") << u"현재 충전 건수는 -5건 입니다."_qs << -5;
        QTest::newRow("leading zeros") << QByteArray("RV:007") << u"현재 충전 건수는 007건 입니다."_qs << 7;
    }

    void rechargeCount()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        QFETCH(int, count);
        Client c;
        QVERIFY(c.signIn());
        c.server.sendLine(line).sendLine("GC:");
        QVERIFY(c.done());
        QTRY_COMPARE(c.form->spSkinStatusPanel1->text(), text);
        QCOMPARE(c.connection().CashCount, count);
    }

    void rechargeCountNotANumberDropsTheConnection()
    {
        Client c;
        QVERIFY(c.signIn());
        c.server.sendLine("RV:12x").expectClosed();
        QVERIFY(c.done());
        QTRY_COMPARE(c.connection().State.load(), Disconnected);
        QCOMPARE(c.connection().CashCount, 150);
        QCOMPARE(c.form->spSkinStatusPanel1->text(), u"현재 충전 건수는 150건 입니다."_qs);
        // A broken connection keeps the signed-in look until the watchdog acts.
        QCOMPARE(c.form->idState->text(), u"user01"_qs);
    }

    void unreachableServerShowsNothing()
    {
        InstallationSettings installation;
        {
            ScriptedServer closed;
            installation.messagingPort = closed.port();
        } // its port is free again, nobody listens
        TMainForm form(noUpdateCheck, installation);
        signInThroughDialog(form, u"user01"_qs, u"secret"_qs);
        QCOMPARE(form.Connection->State.load(), Disconnected);
        QCOMPARE(form.idState->text(), u"로그인 하십시오."_qs);
        QVERIFY(Dialogs::Script::shown().isEmpty());
    }

    void stateLabelOpensLoginOnlyWhenSignedOut()
    {
        Client c;
        QVERIFY(c.signIn());
        QTest::mouseClick(c.form->idState, Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());

        bool opened = false;
        whenModal([&opened](QWidget *modal) {
            opened = true;
            qobject_cast<TLogin *>(modal)->Button2->click();
        });
        Client signedOut;
        QTest::mouseClick(signedOut.form->idState, Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(signedOut.connection().State.load(), Disconnected);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestSignIn>(argc, argv);
}
#include "tst_signin.moc"
