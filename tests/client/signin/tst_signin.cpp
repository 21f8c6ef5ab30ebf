/*
 * Runs the real main window against a scripted messaging server and follows a session through
 * sign-in, refusal, breaks, automatic reconnection and sign-out. A case triggers something in the
 * client, queues on the server the lines to expect and to send, runs them with done(), and then
 * checks the connection, the window and the boxes shown. Message boxes take their answers from
 * Dialogs::Script, and dialogs that need handling are met by whenModal; both have to be set up
 * before the step that opens the box. The server being done does not mean that the client has
 * handled the last line, so such results are waited for with the QTRY macros.
 */
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "client/signin/ReconnectBackoff.h"
#include "client/signin/SignIn.h"
#include "client/signin/TLogin.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "common/ui/WindowHold.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/InputMethodPlayer.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/WhenModal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};

// Answers the login dialog that the window's sign-in action opens.
void signInThroughDialog(TMainForm &form, const QString &user, const QString &password)
{
    // Set up before the trigger, since the action stays inside the dialog's own event loop until
    // the dialog closes. A failing QVERIFY in here leaves only this lambda; the case is marked as
    // failed but the code after the trigger still runs.
    whenModal([user, password](QWidget *modal) {
        auto *login = qobject_cast<TLogin *>(modal);
        QVERIFY(login);
        login->Userid->setText(user);
        login->Password->setText(password);
        login->btnOK->click();
    });
    named<QAction>(form, "actLogin")->trigger();
}

// The main window against a scripted server.
struct Client
{
    // Declared before the form, so the port is known when the form is built, and the form with its
    // connection is destroyed while the server still exists.
    ScriptedServer server;
    std::unique_ptr<TMainForm> form;

    Client()
    {
        InstallationSettings installation;
        installation.messagingPort = server.port();
        form = std::make_unique<TMainForm>(noUpdateCheck, installation);
        form->show();
    }

    TBRV &connection() { return *form->connection(); }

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
        // The contact list puts Kim into group 7, which is Work, and Lee, with group 0, at the top
        // level. Their ports ab12 and cd34 are what the cases use to find them and their
        // conversations.
        loginDialog(u"user01"_s, u"secret"_s);
        server.accept()
            .answerSignIn("LO:user01,secret", "GR:3,Family/7,Work",
                          "AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0")
            .sendLine("RV:150");
        // done() reports only that the server got through its steps. The count is the last line
        // sent, so text in its panel shows that the client has worked through the whole exchange.
        return done()
               && QTest::qWaitFor([this] { return !named<ClickLabel>(*form, "spSkinStatusPanel1")->text().isEmpty(); });
    }

    QStringList treeCaptions() const
    {
        // Flattens the tree in display order and marks a node that has a parent with a dash, so
        // one list comparison covers order, nesting and captions.
        QStringList captions;
        for (ContactNode *node : named<ContactTree>(*form, "TVuserlist")->nodesInOrder())
            captions.append((node->parent() ? u"-"_s : QString()) + node->text(0));
        return captions;
    }

    QList<bool> signedInActionsEnabled() const
    {
        // The order matters: the sign-out action comes first, and the case for a broken connection
        // compares the list by position.
        QList<bool> enabled;
        for (QAction *a : {named<QAction>(*form, "actLogout"), named<QAction>(*form, "actAddUser"),
                           named<QAction>(*form, "actNewGroup"), named<QAction>(*form, "actMoney"),
                           named<QAction>(*form, "actMemberInfo"), named<QAction>(*form, "actGroupSend"),
                           named<QAction>(*form, "actRenameGroup"), named<QAction>(*form, "actDeleteGroup"),
                           named<QAction>(*form, "actSendText"), named<QAction>(*form, "actDeleteUser")})
            enabled.append(a->isEnabled());
        return enabled;
    }

    void expectSignedOutLook()
    {
        // A failed comparison returns from this helper only, not from the case that called it, so
        // the caller runs on with the failure recorded.
        QCOMPARE(connection().State.load(), Disconnected);
        QCOMPARE(named<ClickLabel>(*form, "idState")->text(), u"로그인 하십시오."_s);
        QCOMPARE(named<ClickLabel>(*form, "spSkinStatusPanel1")->text(), QString());
        QVERIFY(named<QWidget>(*form, "Logopanel")->isVisible());
        QVERIFY(named<QAction>(*form, "actLogin")->isEnabled());
        QVERIFY(!signedInActionsEnabled().contains(true));
        QVERIFY(!named<QTimer>(*form, "PingTimer")->isActive());
        QCOMPARE(named<ContactTree>(*form, "TVuserlist")->topLevelItemCount(), 0);
    }
};

QString lastShownText()
{
    // Gives a null string while no box has been shown, so it can be polled until the box appears.
    const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

// Opens the conversation window of a contact, as a double click on it does.
TSessionForm *openConversation(Client &c, const QByteArray &port)
{
    // The send action works on the current item of the tree, so the contact has to be selected
    // first. The window returned belongs to the form, and callers check it for null.
    named<ContactTree>(*c.form, "TVuserlist")
        ->setCurrentItem(named<ContactTree>(*c.form, "TVuserlist")->FindContactByPort(port));
    c.form->actSendTextExecute();
    return c.form->FindSession(port);
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The answers and the record of shown boxes are shared by all cases. An unused answer from one
    // case would otherwise be given to a box of the next, and checks that no box was shown would
    // see old ones.
    void init() { Dialogs::Script::clear(); }

    void wholeExchange()
    {
        // Takes the sign-in apart step by step so that the state between the server's answers can
        // be checked: the acknowledgement makes the client ask for the groups, the groups make it
        // ask for the contacts, and only the contacts make it signed in.
        Client c;
        c.expectSignedOutLook();

        c.loginDialog(u"user01"_s, u"secret"_s);
        c.server.accept().expectLine("LO:user01,secret");
        QVERIFY(c.done());
        QCOMPARE(c.connection().State.load(), LoggingIn);
        QCOMPARE(named<ClickLabel>(*c.form, "idState")->text(), u"로그인 중 입니다..."_s);
        // The login action stays available until the sign-in is complete, not just until the
        // connection is made.
        QVERIFY(named<QAction>(*c.form, "actLogin")->isEnabled());
        QCOMPARE(c.form->settings().Userid, QByteArray("user01"));

        c.server.sendLine("R:ak").expectLine("GC:").sendLine("GR:3,Family/7,Work").expectLine("AC:");
        QVERIFY(c.done());
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_s, u"Work"_s}));
        QCOMPARE(c.connection().State.load(), LoggingIn);

        c.server.sendLine("AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0").expectLine("RC:");
        QVERIFY(c.done());
        // Kim's record starts with 7 and lands below Work; Lee's starts with 0 and stands beside
        // the groups.
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_s, u"Work (1)"_s, u"-Kim"_s, u"Lee"_s}));
        QVERIFY(named<ContactTree>(*c.form, "TVuserlist")->topLevelItem(1)->isExpanded());
        QCOMPARE(c.connection().State.load(), LoggedIn);
        QCOMPARE(named<ClickLabel>(*c.form, "idState")->text(), u"user01"_s);
        QVERIFY(!named<QWidget>(*c.form, "Logopanel")->isVisible());
        QVERIFY(!named<QAction>(*c.form, "actLogin")->isEnabled());
        QVERIFY(!c.signedInActionsEnabled().contains(false));
        QVERIFY(named<QTimer>(*c.form, "PingTimer")->isActive());
        // Signed in, but the server has not told the count yet. The flag keeps that apart from a
        // count of zero, and the panel stays blank.
        QCOMPARE(named<ClickLabel>(*c.form, "spSkinStatusPanel1")->text(), QString());
        QVERIFY(!c.connection().cashCountReported);

        c.server.sendLine("RV:150");
        QVERIFY(c.done());
        QTRY_COMPARE(named<ClickLabel>(*c.form, "spSkinStatusPanel1")->text(), u"현재 충전 건수는 150건 입니다."_s);
        QCOMPARE(c.connection().CashCount, 150);
        QVERIFY(c.connection().cashCountReported);

        // The lists are taken only while signing in.
        c.server.sendLine("GR:9,Late/").sendLine("AC:0,Late,0,V,zz,0").sendLine("RV:151");
        QVERIFY(c.done());
        // Lines are handled in the order they came, so once the count is 151 both late lists have
        // been read as well. The unchanged tree below therefore means they were ignored, not that
        // they are still waiting.
        QTRY_COMPARE(c.connection().CashCount, 151);
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family"_s, u"Work (1)"_s, u"-Kim"_s, u"Lee"_s}));
    }

    // The user id typed through an input method, its last syllable still
    // composing when the user clicks into the password box.
    void composedUseridThenPassword_data()
    {
        QTest::addColumn<InputMethodPlayer::FocusChange>("focusChange");
        QTest::addColumn<bool>("composeIntoPassword"); // the engine still in Hangul mode there
        QTest::addColumn<QByteArray>("line");
        // The three rows expect the same bytes: however the engine behaves at the focus change,
        // the last syllable must arrive exactly once and the password must stay plain.
        const QByteArray expected("LO:\xB1\xE8\xC3\xB6\xBC\xF6,secret1"); // 김철수 in code page 949
        QTest::newRow("engine repeats the syllable")
            << InputMethodPlayer::FocusChange::CommitsAndRepeats << false << expected;
        QTest::newRow("commit at the focus change only")
            << InputMethodPlayer::FocusChange::Commits << false << expected;
        QTest::newRow("engine composes into the password")
            << InputMethodPlayer::FocusChange::CommitsAndRepeats << true << expected;
    }

    void composedUseridThenPassword()
    {
        QFETCH(InputMethodPlayer::FocusChange, focusChange);
        QFETCH(bool, composeIntoPassword);
        QFETCH(QByteArray, line);
        Client c;
        InputMethodPlayer ime(focusChange);
        // Capturing by reference is fine here, because the trigger below returns only after the
        // dialog has closed, while the locals still exist.
        whenModal([&](QWidget *modal) {
            auto *login = qobject_cast<TLogin *>(modal);
            QVERIFY(login);
            QVERIFY(QTest::qWaitForWindowActive(login));
            login->Userid->clear(); // the id signed in with before
            login->Password->clear();
            login->Userid->setFocus();
            ime.commit(u"김"_s);
            // Commits the second syllable and leaves the third one composing, so the click below
            // takes the focus away in the middle of a composition.
            ime.commit(u"철"_s, u"수"_s);
            QTest::mouseClick(login->Password, Qt::LeftButton);
            QTest::qWait(20); // the engine's answer
            QVERIFY(login->Password->hasFocus());
            if (composeIntoPassword) {
                // Neither the composed letter nor the committed syllable may get into the
                // password; the line expected from the client still ends in secret1.
                ime.compose(u"ㅅ"_s);
                ime.commit(u"세"_s);
            }
            QTest::keyClicks(login->Password, u"secret1"_s);
            // An engine that repeats its commit must not double the last syllable, and one that
            // commits only at the focus change must not lose it.
            QCOMPARE(login->Userid->text(), u"김철수"_s);
            login->btnOK->click();
        });
        named<QAction>(*c.form, "actLogin")->trigger();
        c.server.accept().expectLine(line);
        QVERIFY(c.done());
    }

    void refusal_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such user") << QByteArray("R:nus") << u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_s;
        // The codes are matched by how the answer starts, so text after them does not change the
        // message. A refusal that starts with neither code gets the general one.
        QTest::newRow("no such user, more text")
            << QByteArray("R:nus 12") << u"로그인 오류 : 해당 아이디가 존재하지 않습니다."_s;
        QTest::newRow("wrong password") << QByteArray("R:npass") << u"로그인 오류 : 패스워드가 틀립니다."_s;
        QTest::newRow("wrong password, more text")
            << QByteArray("R:npassword") << u"로그인 오류 : 패스워드가 틀립니다."_s;
        QTest::newRow("other") << QByteArray("R:nope") << u"로그인 오류"_s;
        // Shorter than either code, so the comparison must cope with an answer that ends early.
        QTest::newRow("short") << QByteArray("R:n") << u"로그인 오류"_s;
    }

    void refusal()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, text);
        Client c;
        // The answer has to be waiting before the exchange runs, because the box opens while the
        // client handles the refusal.
        Dialogs::Script::answer(QMessageBox::Ok);
        c.loginDialog(u"user01"_s, u"secret"_s);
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
        // Here the client takes its leave with "LY:", where a sign-out or a refused sign-in sends
        // "LX:". It also ends up signed out instead of trying to reconnect, or it would keep
        // throwing out the other session.
        c.server.sendLine("close").expectLine("LY:").expectClosed();
        QVERIFY(c.done());
        QTRY_COMPARE(lastShownText(), u"다른 곳에서 로그인을 하였거나 서버의 임시 조치입니다!"_s);
        QCOMPARE(Dialogs::Script::shown().last().icon, Dialogs::Icon::Information);
        c.expectSignedOutLook();
    }

    void signOut()
    {
        Client c;
        QVERIFY(c.signIn());
        // Answering No must leave the session untouched. The box is over when the trigger returns,
        // so nothing has to be waited for.
        Dialogs::Script::answer(QMessageBox::No);
        named<QAction>(*c.form, "actLogout")->trigger();
        QCOMPARE(lastShownText(), u"user01님 로그아웃 하시겠습니까?"_s);
        QCOMPARE(c.connection().State.load(), LoggedIn);

        Dialogs::Script::answer(QMessageBox::Yes);
        named<QAction>(*c.form, "actLogout")->trigger();
        c.server.expectLine("LX:").expectClosed();
        QVERIFY(c.done());
        c.expectSignedOutLook();
    }

    void watchdogSignsInAgain()
    {
        Client c;
        QVERIFY(c.signIn());
        named<QTimer>(*c.form, "PingTimer")->stop(); // ticks are driven by hand below
        // Ten ticks without a ping are still tolerated; only the eleventh breaks the connection.
        for (int tick = 1; tick <= 10; ++tick)
            c.form->signIn().PingTimerTimer();
        QCOMPARE(c.connection().State.load(), LoggedIn);
        QCOMPARE(c.connection().MissedPings.load(), 10);

        // A ping resets the count.
        c.server.sendLine("ping").expectLine("pong");
        QVERIFY(c.done());
        QTRY_COMPARE(c.connection().MissedPings.load(), 0);
        // Without the reset the first of these ticks would already be the eleventh, so surviving
        // all ten shows that counting began again at zero.
        for (int tick = 1; tick <= 10; ++tick)
            c.form->signIn().PingTimerTimer();
        QCOMPARE(c.connection().State.load(), LoggedIn);

        c.connection().cashCountReported = true; // as after an "RV:"
        c.form->signIn().PingTimerTimer();       // the eleventh
        // The client says goodbye, closes and connects again at once, using the user id and
        // password of the first sign-in with no dialog in between.
        c.server.expectLine("LX:").expectClosed().accept().expectLine("LO:user01,secret");
        QVERIFY(c.done());
        QCOMPARE(c.connection().State.load(), LoggingIn);
        QVERIFY(!c.connection().cashCountReported); // the new sign-in waits for its own count
        QCOMPARE(c.treeCaptions(), QStringList());
        QVERIFY(!named<QTimer>(*c.form, "PingTimer")->isActive());
        QCOMPARE(named<ClickLabel>(*c.form, "idState")->text(), u"연결이 끊어져 다시 연결하는 중입니다..."_s);
        QVERIFY(Dialogs::Script::shown().isEmpty());
    }

    void acknowledgement_data()
    {
        QTest::addColumn<QByteArray>("cmdType");
        QTest::addColumn<QString>("text");     // empty: no box
        QTest::addColumn<QByteArray>("reply"); // empty: nothing is sent
        QTest::newRow("immediate send") << QByteArray("PS") << u"즉시 전송이 성공적으로 이뤄 졌습니다."_s
                                        << QByteArray("RC:");
        QTest::newRow("reserved send") << QByteArray("PP") << u"예약 전송이 성공적으로 이뤄 졌습니다."_s
                                       << QByteArray("RC:");
        // The acknowledgement is interpreted by the pending command type alone: with "LO" it asks
        // for the groups even though the client is already signed in.
        QTest::newRow("sign-in again") << QByteArray("LO") << QString() << QByteArray("GC:");
        QTest::newRow("contact added") << QByteArray("UN") << QString() << QByteArray();
        QTest::newRow("contact changed") << QByteArray("UM") << QString() << QByteArray();
        QTest::newRow("contact deleted") << QByteArray("UD") << QString() << QByteArray();
        QTest::newRow("nothing pending") << QByteArray() << QString() << QByteArray();
    }

    void acknowledgement()
    {
        QFETCH(QByteArray, cmdType);
        QFETCH(QString, text);
        QFETCH(QByteArray, reply);
        Client c;
        QVERIFY(c.signIn());
        c.connection().CmdType = cmdType;
        // One answer for each acknowledgement. Rows that show no box leave both unused, and init()
        // removes them before the next case.
        Dialogs::Script::answer(QMessageBox::Ok);
        Dialogs::Script::answer(QMessageBox::Ok);
        // Read twice against the same type; "pong" shows that nothing (not
        // even an empty line) went out in between.
        for (int ack = 0; ack < 2; ++ack) {
            c.server.sendLine("R:ak");
            if (!reply.isEmpty())
                c.server.expectLine(reply);
        }
        c.server.sendLine("ping").expectLine("pong");
        QVERIFY(c.done());
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        // The type is kept after the first acknowledgement, so the second one shows the same box
        // again: two boxes, or none at all.
        QCOMPARE(shown.size(), text.isEmpty() ? 0 : 2);
        if (!text.isEmpty())
            QCOMPARE(shown.last().text, text);
        QCOMPARE(c.connection().CmdType, cmdType); // not cleared
        QCOMPARE(c.connection().State.load(), LoggedIn);
    }

    void watchdogWaitsWhileHandlerAsks()
    {
        Client c;
        QVERIFY(c.signIn());
        named<QTimer>(*c.form, "PingTimer")->stop(); // ticks are driven by hand below
        c.connection().CmdType = "PS";
        // Both start with values the checks below would refuse, so a box that never opened makes
        // the case fail.
        qint32 missedInBox = -1;
        TBRVState stateInBox = Disconnected;
        whenModal([&](QWidget *box) {
            // The box holds the receive thread: no ping can come through.
            for (int tick = 1; tick <= 11; ++tick)
                c.form->signIn().PingTimerTimer();
            // Outside a box the eleventh tick would have broken the connection. While the handler
            // waits for the user the ticks are not counted at all, so the number stays at zero.
            missedInBox = c.connection().MissedPings;
            stateInBox = c.connection().State;
            box->close();
        });
        c.server.sendLine("R:ak").expectLine("RC:");
        QVERIFY(c.done());
        QCOMPARE(missedInBox, 0);
        QCOMPARE(stateInBox, LoggedIn);
        // With the box closed the watchdog counts again, starting from zero.
        c.form->signIn().PingTimerTimer();
        QCOMPARE(c.connection().MissedPings.load(), 1);
    }

    void readErrorShownAndMended_data()
    {
        QTest::addColumn<bool>("signedIn"); // the connection broke after the sign-in completed
        QTest::newRow("server gone") << true;
        QTest::newRow("malformed contact list") << false;
    }

    void readErrorShownAndMended()
    {
        QFETCH(bool, signedIn);
        Client c;
        if (signedIn) {
            QVERIFY(c.signIn());
            c.server.close();
        } else {
            // The second record of the contact list has an x where the group number belongs. The
            // client treats that like a read error and closes the connection before the sign-in is
            // complete.
            c.loginDialog(u"user01"_s, u"secret"_s);
            c.server.accept()
                .expectLine("LO:user01,secret")
                .sendLine("R:ak")
                .expectLine("GC:")
                .sendLine("GR:3,Family/7,Work")
                .expectLine("AC:")
                .sendLine("AC:3,Kim,01012345678,V1,ab12,1/x,Lee,01198765432,,cd34,0")
                .expectClosed();
        }
        QVERIFY(c.done());
        // Shown at once, not at the watchdog's tick.
        QTRY_VERIFY_WITH_TIMEOUT(named<ClickLabel>(*c.form, "idState")->text().startsWith(u"연결이 끊어"_s), 1000);
        // In the malformed case the two groups were already in the tree, so a half-finished
        // sign-in has to be cleared away too.
        QCOMPARE(c.treeCaptions(), QStringList());
        QCOMPARE(named<ClickLabel>(*c.form, "spSkinStatusPanel1")->text(), QString());
        QVERIFY(named<QWidget>(*c.form, "Logopanel")->isVisible());
        QCOMPARE(c.signedInActionsEnabled(), (QList<bool>{true, false, false, false, false, false, false, false, false,
                                                          false})); // only the sign-out, which stops the attempts
        QVERIFY(!named<QTimer>(*c.form, "PingTimer")->isActive());

        // Signed in again by itself: at once after a completed sign-in, after
        // the first pause otherwise.
        c.server.accept()
            .expectLine("LO:user01,secret")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine("GR:3,Family/7,Work")
            .expectLine("AC:")
            .sendLine("AC:3,Kim,01012345678,V1,ab12,1")
            .expectLine("RC:");
        QVERIFY(c.done());
        // This time Kim's record starts with 3, so Kim appears below Family: the tree is built
        // from the new lists and keeps nothing of the old ones.
        QCOMPARE(c.treeCaptions(), (QStringList{u"Family (1)"_s, u"-Kim"_s, u"Work"_s}));
        QCOMPARE(c.connection().State.load(), LoggedIn);
        QCOMPARE(named<ClickLabel>(*c.form, "idState")->text(), u"user01"_s);
        QVERIFY(!c.form->signIn().reconnecting());
        QVERIFY(named<QTimer>(*c.form, "PingTimer")->isActive());
        QVERIFY(Dialogs::Script::shown().isEmpty());
    }

    void conversationsSurviveABreak()
    {
        Client c;
        QVERIFY(c.signIn());
        TSessionForm *kim = openConversation(c, "ab12");
        TSessionForm *lee = openConversation(c, "cd34");
        QVERIFY(kim && lee);
        // These become null if a window is destroyed, so they are checked before the plain
        // pointers are used again after the break.
        const QPointer<TSessionForm> watchKim(kim), watchLee(lee);
        c.server.sendLine("H:ab12:hello<br>there");
        QVERIFY(c.done());
        QTRY_COMPARE(kim->transcript().size(), 1);
        lee->SendText->setPlainText(u"draft to Lee"_s);

        c.server.close();
        QVERIFY(c.done());
        QTRY_VERIFY(c.form->signIn().reconnecting());
        QVERIFY(watchKim && watchLee);
        // The list must hold the very same windows in the same order, not new ones opened for the
        // same contacts.
        QCOMPARE(c.form->SessionList(), (QList<TSessionForm *>{kim, lee}));

        // While offline the input refuses, says so and keeps the text. The
        // server is not listening for lines, so nothing is sent either.
        Dialogs::Script::answer(QMessageBox::Ok);
        lee->SendBtn->click();
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QVERIFY(lastShownText().contains(u"보내지 못했습니다"_s));
        QCOMPARE(Dialogs::Script::shown().last().icon, Dialogs::Icon::Warning);
        QCOMPARE(lee->SendText->toPlainText(), u"draft to Lee"_s);

        // The same user again; Lee is no longer a contact and Kim has a new name.
        c.server.accept()
            .expectLine("LO:user01,secret")
            .sendLine("R:ak")
            .expectLine("GC:")
            .sendLine("GR:3,Family/")
            .expectLine("AC:")
            .sendLine("AC:3,Kimmy,01012345678,V1,ab12,1")
            .expectLine("RC:");
        QVERIFY(c.done());
        // Windows are matched to the new contact list by port. ab12 is there under a new name, so
        // Kim's window is bound to it; cd34 is missing, so Lee's window stays open but can no
        // longer send.
        QCOMPARE(c.form->SessionList(), (QList<TSessionForm *>{kim, lee}));
        QCOMPARE(kim->transcript().size(), 1);
        // The break tag in the message separates lines, so one message of two lines is kept, and
        // it is still there after the reconnection.
        QCOMPARE(kim->transcript().at(0).lines, (QStringList{u"hello"_s, u"there"_s}));
        QCOMPARE(kim->idState->text(), u"Kimmy [01012345678]"_s);
        QVERIFY(kim->partnerReachable());
        QCOMPARE(lee->SendText->toPlainText(), u"draft to Lee"_s);
        QVERIFY(!lee->partnerReachable());
        QVERIFY(lee->SendText->isReadOnly());
        QVERIFY(!lee->SendBtn->isEnabled());
        // The one entry is the notice put into the window itself; Lee never sent a message in this
        // case.
        QCOMPARE(lee->transcript().size(), 1);
        QCOMPARE(lee->transcript().at(0).name, u"알림 :"_s);

        // The bound window sends again.
        kim->SendText->setPlainText(u"back"_s);
        kim->SendBtn->click();
        // Sending asks for the count both before and after the message. The server answers neither
        // request here, and the message goes out all the same.
        c.server.expectLine("RC:").expectLine("H:ab12:back").expectLine("RC:");
        QVERIFY(c.done());
        QCOMPARE(kim->transcript().size(), 2);
    }

    void silentServerCountsAsAFailedAttempt()
    {
        Client c;
        QVERIFY(c.signIn());
        // Shortened only after the first sign-in, so that the limit applies to the attempts to
        // reconnect and the case does not have to sit through the normal one.
        c.form->signIn().setSignInTimeLimit(std::chrono::milliseconds(300));
        c.server.close().accept().expectLine("LO:user01,secret"); // and no answer
        QVERIFY(c.done());
        // When the limit runs out the client drops the silent connection itself and starts another
        // attempt, so the server sees a goodbye, a close and then a new sign-in.
        c.server.expectLine("LX:").expectClosed().accept().expectLine("LO:user01,secret");
        QVERIFY(c.done());
        QVERIFY(c.form->signIn().reconnecting());
    }

    void heldWindowsEndWithTheSession_data()
    {
        QTest::addColumn<bool>("otherUser"); // false: the user signs out while the connection is being restored
        QTest::newRow("sign-out") << false;
        QTest::newRow("another user") << true;
    }

    void heldWindowsEndWithTheSession()
    {
        // Conversation windows are held open for the user whose connection is being restored. Both
        // ways of giving that up, signing out or signing in as someone else, must stop the
        // attempts and close the held windows.
        QFETCH(bool, otherUser);
        Client c;
        QVERIFY(c.signIn());
        const QPointer<TSessionForm> kim(openConversation(c, "ab12"));
        QVERIFY(kim);
        // Broken by the watchdog; the attempt at once breaks too while signing
        // in, so the next one waits.
        named<QTimer>(*c.form, "PingTimer")->stop();
        for (int tick = 1; tick <= 11; ++tick)
            c.form->signIn().PingTimerTimer();
        // The first connection ends by the watchdog and the second is cut by the server before the
        // lists. Only after such a failed attempt does the client pause, which is the state both
        // rows start from.
        c.server.expectLine("LX:").expectClosed().accept().expectLine("LO:user01,secret").close();
        QVERIFY(c.done());
        QTRY_VERIFY(c.form->signIn().retryTimer().isActive());
        QVERIFY(c.form->signIn().reconnecting());
        QVERIFY(kim);

        if (otherUser) {
            c.loginDialog(u"user02"_s, u"other"_s);
            c.server.accept().expectLine("LO:user02,other");
        } else {
            // Sign-out has to stay available during the pause, as it is the way to stop the
            // attempts.
            QVERIFY(named<QAction>(*c.form, "actLogout")->isEnabled());
            Dialogs::Script::answer(QMessageBox::Yes);
            named<QAction>(*c.form, "actLogout")->trigger();
            QCOMPARE(named<ClickLabel>(*c.form, "idState")->text(), u"로그인 하십시오."_s);
        }
        QVERIFY(c.done());
        QVERIFY(!c.form->signIn().reconnecting());
        QVERIFY(!c.form->signIn().retryTimer().isActive());
        QVERIFY(c.form->SessionList().isEmpty());
        // The window has already left the session list but may be destroyed a little later, so its
        // end is waited for.
        QTRY_VERIFY(!kim);
    }

    void backoffPauses_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("pauses");
        // The pause doubles from one second and is capped at a minute: 32000 would become 64000
        // and is cut to 60000.
        QTest::newRow("middle") << 0.5 << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
        // The random number moves each pause by up to a tenth either way, 0.0 giving 900 and 1.0
        // giving 1100 for the first. This happens after the cap, so the longest pause is 66000 and
        // not 60000.
        QTest::newRow("shortest") << 0.0 << QList<int>{900, 1800, 3600, 7200, 14400, 28800, 54000, 54000};
        QTest::newRow("longest") << 1.0 << QList<int>{1100, 2200, 4400, 8800, 17600, 35200, 66000, 66000};
    }

    void backoffPauses()
    {
        QFETCH(double, random);
        QFETCH(QList<int>, pauses);
        // A fixed number in place of a random one makes the pauses exact enough to compare.
        ReconnectBackoff backoff([random] { return random; });
        QList<int> got;
        for (qsizetype i = 0; i < pauses.size(); ++i)
            got.append(int(backoff.next().count()));
        QCOMPARE(got, pauses);
        backoff.reset();
        QCOMPARE(int(backoff.next().count()), pauses.first());
    }

    void unreachableAtAutomaticSignInKeepsTrying()
    {
        InstallationSettings installation;
        {
            ScriptedServer closed;
            installation.messagingPort = closed.port();
        } // its port is free again, nobody listens
        TMainForm form(noUpdateCheck, installation);
        // The automatic sign-in takes the user id and password from the settings and opens no
        // dialog, so they are filled in directly.
        form.settings().Userid = "user01";
        form.settings().Password = "secret";
        form.signIn().autoLogin();
        QTimer &retry = form.signIn().retryTimer();
        QVERIFY(retry.isActive());
        // The generator is the real one here, so only the range can be checked: one second, give
        // or take a tenth.
        QVERIFY2(retry.interval() >= 900 && retry.interval() <= 1100, qPrintable(QString::number(retry.interval())));
        QCOMPARE(named<ClickLabel>(form, "idState")->text(),
                 u"메시지 서버 127.0.0.1:%1에 연결할 수 없습니다. 1초 후 다시 연결합니다."_s.arg(
                     installation.messagingPort));
        // The next attempt fails too and waits twice as long.
        QTRY_VERIFY_WITH_TIMEOUT(retry.isActive() && retry.interval() >= 1800, 3000);
        // Two seconds plus a tenth. Together with the lower limit in the wait above, this tells
        // the second pause from the first, which is at most 1100.
        QVERIFY(retry.interval() <= 2200);
        QCOMPARE(form.connection()->State.load(), Disconnected);
        // Nobody asked for this sign-in by hand, so the failure is told in the state label only. A
        // sign-in from the dialog shows a box instead.
        QVERIFY(Dialogs::Script::shown().isEmpty());
    }

    void windowOutlivesDisconnectInItsOwnBox()
    {
        Client c;
        QVERIFY(c.signIn());
        TSessionForm *session = openConversation(c, "ab12");
        QVERIFY(session);
        session->show();
        QPointer<TSessionForm> watched(session);
        // Set as the last step in the box. A check that fails in the lambda leaves only the
        // lambda, so this tells whether all of them were reached.
        bool checked = false;
        whenModal([&](QWidget *box) {
            // Closes the box even when a check below returns early; otherwise the message call
            // would never come back and the test would hang.
            const auto closeBox = qScopeGuard([box] { box->close(); });
            // A disconnect handled inside the box's loop, as the watchdog's
            // or a server event's would be.
            c.connection().Disconnect();
            // Carries out deferred deletions right here. The window has to survive this, because
            // the handler that opened the box still uses it further down the stack.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(watched);
            QVERIFY(isGone(watched));
            QVERIFY(!watched->isVisible());
            QVERIFY(c.form->SessionList().isEmpty());
            checked = true;
        });
        // A handler of the conversation window asks something.
        Dialogs::message(session, Dialogs::Icon::Information, u"?"_s);
        QVERIFY(checked);
        // Back in the handler: the window is still there and says it is gone.
        QVERIFY(watched);
        // This is how a handler finds out, after its box, that the window was closed in the
        // meantime: the pointer is still valid, but the window counts as gone.
        QVERIFY(isGone(session));
        c.server.expectLine("LX:").expectClosed();
        QVERIFY(c.done());
        // Once the handler is through, nothing holds the window any longer and it is really
        // destroyed.
        QTRY_VERIFY(!watched);
    }

    void nodeOutlivesDisconnectInMainWindowBox()
    {
        Client c;
        QVERIFY(c.signIn());
        ContactNode *node = named<ContactTree>(*c.form, "TVuserlist")->FindContactByPort("ab12");
        QVERIFY(node);
        bool checked = false;
        whenModal([&](QWidget *box) {
            const auto closeBox = qScopeGuard([box] { box->close(); });
            c.connection().Disconnect();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(named<ContactTree>(*c.form, "TVuserlist")->topLevelItemCount(), 0);
            // The node has been taken out of the tree but its memory is kept, so a handler that
            // still points to it can ask it whether it is in a tree.
            QVERIFY(!node->treeWidget());
            QCOMPARE(node->Data.buddy()->UserPort, QByteArray("ab12")); // not freed yet
            checked = true;
        });
        // A main-window handler holds the node while it asks.
        Dialogs::message(c.form.get(), Dialogs::Icon::Information, u"?"_s);
        // Confirms that the lambda ran to its end, since its own checks cannot stop this function.
        QVERIFY(checked);
        QVERIFY(!node->treeWidget());
        c.server.expectLine("LX:").expectClosed();
        QVERIFY(c.done());
    }

    void rechargeCount_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        // The sign-in leaves a count of 150, so the zero here and in the next row comes from the
        // empty value and is not just a starting value.
        QTest::newRow("bare") << QByteArray("RV:") << u"현재 충전 건수는 0건 입니다."_s << 0;
        QTest::newRow("blanks only") << QByteArray("RV:   ") << u"현재 충전 건수는 0건 입니다."_s << 0;
        QTest::newRow("negative") << QByteArray("RV:-5") << u"현재 충전 건수는 -5건 입니다."_s << -5;
        // The panel shows the digits as the server sent them, while the stored count is the number
        // they stand for.
        QTest::newRow("leading zeros") << QByteArray("RV:007") << u"현재 충전 건수는 007건 입니다."_s << 7;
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
        QTRY_COMPARE(named<ClickLabel>(*c.form, "spSkinStatusPanel1")->text(), text);
        QCOMPARE(c.connection().CashCount, count);
    }

    void rechargeCountNotANumberDropsTheConnection()
    {
        Client c;
        QVERIFY(c.signIn());
        // Text after the digits makes the whole line invalid: the 12 is not taken over, the count
        // stays at 150, and the connection is dropped and restored as after a read error.
        c.server.sendLine("RV:12x").expectClosed();
        QVERIFY(c.done());
        QTRY_COMPARE(c.connection().State.load(), Disconnected);
        QCOMPARE(c.connection().CashCount, 150);
        QTRY_VERIFY(c.form->signIn().reconnecting());
    }

    void unreachableServerAtSignIn()
    {
        InstallationSettings installation;
        {
            ScriptedServer closed;
            installation.messagingPort = closed.port();
        } // its port is free again, nobody listens
        TMainForm form(noUpdateCheck, installation);
        Dialogs::Script::answer(QMessageBox::Ok);
        QString typedAgain; // what the dialog holds when it comes back after the notice
        whenModal([&typedAgain](QWidget *modal) {
            auto *login = qobject_cast<TLogin *>(modal);
            QVERIFY(login);
            login->Userid->setText(u"user01"_s);
            login->Password->setText(u"secret"_s);
            login->btnOK->click();
            // Set up from inside the first dialog, because the login comes back while the trigger
            // below is still running. The notice between the two takes its answer from the script,
            // so the next dialog met here is the login again.
            whenModal([&typedAgain](QWidget *again) {
                auto *login = qobject_cast<TLogin *>(again);
                QVERIFY(login);
                typedAgain = login->Userid->text() + u'/' + login->Password->text();
                login->Button2->click();
            });
        });
        named<QAction>(form, "actLogin")->trigger();
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, Dialogs::Icon::Critical);
        QCOMPARE(shown.first().text, u"메시지 서버 127.0.0.1:%1에 연결할 수 없습니다. 네트워크 연결을 확인한 뒤 다시 "
                                     "로그인하십시오."_s.arg(installation.messagingPort));
        QCOMPARE(typedAgain, u"user01/secret"_s);
        QCOMPARE(form.connection()->State.load(), Disconnected);
        QCOMPARE(named<ClickLabel>(form, "idState")->text(), u"로그인 하십시오."_s);
        // A sign-in by hand that finds no server goes back to the dialog with what was typed and
        // starts no attempts of its own.
        QVERIFY(!form.signIn().reconnecting());
    }

    void stateLabelOpensLoginOnlyWhenSignedOut()
    {
        Client c;
        QVERIFY(c.signIn());
        QTest::mouseClick(named<ClickLabel>(*c.form, "idState"), Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());

        bool opened = false;
        // Set up only now, after the click in the signed-in window, so only the click in the
        // second window can set the flag.
        whenModal([&opened](QWidget *modal) {
            opened = true;
            qobject_cast<TLogin *>(modal)->Button2->click();
        });
        // A second window with its own server that never signs in; its dialog is dismissed with
        // Button2, so it stays disconnected.
        Client signedOut;
        QTest::mouseClick(named<ClickLabel>(*signedOut.form, "idState"), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(signedOut.connection().State.load(), Disconnected);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestSignIn>(argc, argv);
}
#include "tst_signin.moc"
