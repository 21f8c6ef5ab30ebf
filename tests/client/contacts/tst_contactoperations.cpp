// Adding, confirming, editing and deleting contacts and the group operations,
// through the main window against a scripted server with literal lines.
#include "tests/support/SignedInWindow.h"

#include "client/conversations/TSessionForm.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gathers the texts of the scripted dialogs recorded since the last clear, in the order they were
// shown. Input boxes are recorded too, so a test that also creates a group finds that box's text
// among them.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Shown &shown : Dialogs::Script::shown())
        texts.append(shown.text);
    return texts;
}

// Fires the confirmation delay as its five seconds would.
void fireDelay(TUserAddForm *form)
{
    // The signal is invoked by name because QTimer::timeout is private to its class and cannot be
    // emitted from here. The timer itself is neither stopped nor restarted by this.
    QVERIFY(QMetaObject::invokeMethod(form->DelayTimer, "timeout"));
}

// What SignedInWindow's default lists produce: Family (3) is empty, Work (7) holds Kim, and Lee
// has group number 0 and stands at the root. Tests that expect no change compare against it, and
// tests that add nodes append to it.
const QStringList signedInTree{u"Family"_s, u"Work (1)"_s, u"-Kim"_s, u"Lee"_s};

// Types and pastes a name with the lists' separators, as a user would: they
// never reach the input, which ends up holding "abcde".
void typeAndPasteSeparators(QLineEdit *edit)
{
    // An edit dialog opens with the contact's present name, so the box is emptied first to make
    // the expected texts exact.
    edit->clear();
    QTest::keyClicks(edit, u"a,b/c"_s);
    QCOMPARE(edit->text(), u"abc"_s);
    // A paste holding a separator is refused as a whole: "x,y" adds nothing, not "xy". Typing
    // differs, as there only the separator keys are dropped and "a,b/c" becomes "abc".
    for (const QString &refused : {u"x,y"_s, u"/"_s}) {
        QApplication::clipboard()->setText(refused);
        edit->paste();
        QCOMPARE(edit->text(), u"abc"_s);
    }
    // A paste without separators must still work after the refused ones, and it lands at the
    // cursor behind "abc".
    QApplication::clipboard()->setText(u"de"_s);
    edit->paste();
    QCOMPARE(edit->text(), u"abcde"_s);
}

} // namespace

// Runs the main window's contact and group actions against a scripted server and checks the lines
// sent, the dialogs shown and the resulting tree. A test queues the server's steps and the dialog
// answers first, then triggers the action, because modal dialogs block inside trigger(). Where an
// action must send nothing, the test creates a group named x afterwards and expects "GA:x" as the
// next line, so any stray line fails the script. done() covers only the server's side, so effects
// of an answer on the window are awaited separately.
class TestContactOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so an answer left unused by one row cannot
    // be taken by a dialog of the next.
    void init() { Dialogs::Script::clear(); }

    // Confirmation dialogs are separate top-level windows, and a test that fails halfway leaves
    // them open. The next test would then count them in confirmations(). Deleting while looping is
    // fine because confirmations() returns a list of its own.
    void cleanup()
    {
        for (TUserAddForm *form : confirmations())
            delete form;
    }

    void addResult_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("message"); // empty: a confirmation opens
        QTest::addColumn<QString>("vtNumber");
        QTest::addColumn<QByteArray>("confirmation");

        const QStringList withKim2 = signedInTree + QStringList{u"Park"_s};
        // Code 0 carries the new contact's port, and the contact is added at the root, behind Lee.
        // All other codes leave the tree as it was at this stage.
        QTest::newRow("0 registers") << QByteArray("P:0,pk77") << withKim2
                                     << u"Park(01012345678)님이 등록 되었습니다."_s << QString() << QByteArray();
        // The value after code 10 is shown in the dialog and sent back as the second field of UK.
        // Codes 13 and 14 bring no number, so their UK line ends with the comma.
        QTest::newRow("10 confirms with its number") << QByteArray("P:10,05070000012") << signedInTree << QString()
                                                     << u"05070000012"_s << QByteArray("UK:01012345678,05070000012");
        QTest::newRow("13 confirms without a number")
            << QByteArray("P:13") << signedInTree << QString() << QString() << QByteArray("UK:01012345678,");
        QTest::newRow("14 confirms") << QByteArray("P:14") << signedInTree << QString() << QString()
                                     << QByteArray("UK:01012345678,");
        QTest::newRow("11 restricted") << QByteArray("P:11") << signedInTree << u"사용이 제한된 번호 입니다."_s
                                       << QString() << QByteArray();
        QTest::newRow("12 over the limit")
            << QByteArray("P:12") << signedInTree << u"등록초과로 등록할 수 없습니다."_s << QString() << QByteArray();
        // A code without a message of its own gets the general one, with the code in brackets at
        // the end.
        QTest::newRow("99 general error")
            << QByteArray("P:99") << signedInTree
            << u"사용등록에 오류가 발생 했습니다. 휴대폰 번호를 확인하신후 다시 등록 하십시오.(99)"_s << QString()
            << QByteArray();
        QTest::newRow("markup in a code stays text")
            << QByteArray("P:<b>1</b>") << signedInTree
            << u"사용등록에 오류가 발생 했습니다. 휴대폰 번호를 확인하신후 다시 등록 하십시오.(<b>1</b>)"_s << QString()
            << QByteArray();
    }

    void addResult()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, tree);
        QFETCH(QString, message);
        QFETCH(QString, vtNumber);
        QFETCH(QByteArray, confirmation);

        SignedInWindow w;
        // Scripted for every row. The rows that open a confirmation leave it unused, and init()
        // drops it before the next row.
        Dialogs::Script::answer(QMessageBox::Ok);
        // The phone field is the chosen prefix and the typed number joined: "010" and "12345678"
        // give 01012345678.
        w.server.expectLine("UN:82,01012345678,Park").sendLine(answer);
        addThroughDialog(*w.form, u"010"_s, u"12345678"_s, u"Park"_s);
        QVERIFY(w.done());
        // The server being done only means that the answer was sent. The window handles it later,
        // and either a message box or a confirmation is the sign that it has.
        QVERIFY(QTest::qWaitFor([&] { return !Dialogs::Script::shown().isEmpty() || !confirmations().isEmpty(); }));
        QCOMPARE(w.captions(), tree);
        QCOMPARE(w.form->connection()->CmdType, QByteArray("UN"));

        if (!message.isEmpty()) {
            QCOMPARE(shownTexts(), QStringList{message});
            QCOMPARE(Dialogs::Script::shown()[0].icon, Dialogs::Icon::Information);
            QCOMPARE(Dialogs::Script::shown()[0].buttons, QMessageBox::Ok);
            QVERIFY(confirmations().isEmpty());
            // Only the row with code 0 has this node. For the other codes its absence is already
            // settled by the comparison of the captions.
            if (ContactNode *added = w.node(u"Park"_s)) {
                const ABuddy &b = *added->Data.buddy();
                QCOMPARE(b.UserPort, QByteArray("pk77"));
                QCOMPARE(b.Phone, QByteArray("01012345678"));
                QCOMPARE(b.GroupNum, 0);
                QVERIFY(!added->parent());
            }
            return;
        }
        QTRY_COMPARE(confirmations().size(), 1);
        TUserAddForm *form = confirmations()[0];
        // The confirmation must not block the main window, since further additions may be made
        // while it is open.
        QVERIFY(!form->isModal());
        QCOMPARE(form->windowTitle(), u"대화 상대 추가 확인"_s);
        QCOMPARE(form->edVtNumber->text(), vtNumber);
        QCOMPARE(form->edNumber->text(), u"12345678"_s);
        QCOMPARE(form->cbPreNum->currentText(), u"010"_s);
        QCOMPARE(form->edNickName->text(), u"Park"_s);
        // OK stays disabled until the delay has fired, so a click before fireDelay() would do
        // nothing.
        QVERIFY(!form->OkBtn->isEnabled());
        fireDelay(form);
        QVERIFY(form->OkBtn->isEnabled());
        w.server.expectLine(confirmation);
        form->OkBtn->click();
        QVERIFY(w.done());
        QTRY_VERIFY(confirmations().isEmpty());
    }

    void confirmationsKeepTheirOwnNumbers()
    {
        // Two answers, two dialogs; a second addition replaces the pending one
        // while the first dialog is still open.
        SignedInWindow w;
        w.server.expectLine("UN:82,01012345678,Park").sendLine("P:10,V1");
        addThroughDialog(*w.form, u"010"_s, u"12345678"_s, u"Park"_s);
        QVERIFY(w.done());
        w.server.expectLine("UN:82,0191234,Choi").sendLine("P:10,V2");
        addThroughDialog(*w.form, u"019"_s, u"1234"_s, u"Choi"_s);
        QVERIFY(w.done());
        QTRY_COMPARE(confirmations().size(), 2);
        // The dialogs are told apart by the number they show, not by their place in the list, so
        // the test holds for either order of the top-level widgets.
        TUserAddForm *first =
            confirmations()[0]->edVtNumber->text() == u"V1"_s ? confirmations()[0] : confirmations()[1];
        TUserAddForm *second = first == confirmations()[0] ? confirmations()[1] : confirmations()[0];
        fireDelay(first);
        fireDelay(second);
        // The later dialog is confirmed first. If the two shared one pending request, the earlier
        // one would send Choi's phone or V2 here instead of its own.
        w.server.expectLine("UK:0191234,V2").expectLine("UK:01012345678,V1");
        second->OkBtn->click();
        first->OkBtn->click();
        QVERIFY(w.done());

        // Cancel sends nothing: the next line the server reads is another one.
        Dialogs::Script::answer(QMessageBox::Ok);
        // Both UK requests are still unanswered, so this P:13 belongs to one of them and opens a
        // confirmation again. The GA:x that follows can only be read next if Cancel sent no UK
        // line.
        w.server.sendLine("P:13").expectLine("GA:x");
        QTRY_COMPARE(confirmations().size(), 1);
        confirmations()[0]->Button2->click();
        QTRY_VERIFY(confirmations().isEmpty());
        Dialogs::Script::type(u"x"_s);
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
    }

    void addNeedsEveryField_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("nickName");
        // The prefix is 010 in both rows, so the second one also shows that a prefix alone does
        // not count as a phone number.
        QTest::newRow("no nickname") << u"1234"_s << QString();
        QTest::newRow("no number") << QString() << u"Park"_s;
    }

    void addNeedsEveryField()
    {
        QFETCH(QString, number);
        QFETCH(QString, nickName);
        SignedInWindow w;
        Dialogs::Script::answer(QMessageBox::Ok);
        Dialogs::Script::type(u"x"_s);
        // The only line expected after the sign-in. An addition sent in spite of the empty field
        // would come before it as a UN line.
        w.server.expectLine("GA:x");
        addThroughDialog(*w.form, u"010"_s, number, nickName);
        QCOMPARE(shownTexts(), QStringList{u"휴대폰 번호나 사용자 닉네임을 입력하십시오."_s});
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        QVERIFY(w.form->connection()->CmdType != "UN");
    }

    void answersBelongToTheirOwnRequests()
    {
        // The first addition waits for its confirmation while a second one is
        // answered: each answer registers the name and phone of its request.
        SignedInWindow w;
        w.server.expectLine("UN:82,01012340010,Conf").sendLine("P:10,V10");
        addThroughDialog(*w.form, u"010"_s, u"12340010"_s, u"Conf"_s);
        QVERIFY(w.done());
        QTRY_COMPARE(confirmations().size(), 1);
        // Kept over the second addition. This dialog must still hold Conf's data after Bee has
        // been requested and registered.
        TUserAddForm *confirmation = confirmations()[0];

        Dialogs::Script::answer(QMessageBox::Ok);
        w.server.expectLine("UN:82,01055556666,Bee").sendLine("P:0,1201");
        addThroughDialog(*w.form, u"010"_s, u"55556666"_s, u"Bee"_s);
        QVERIFY(w.done());
        QTRY_COMPARE(shownTexts(), QStringList{u"Bee(01055556666)님이 등록 되었습니다."_s});

        Dialogs::Script::answer(QMessageBox::Ok);
        fireDelay(confirmation);
        // The answer to UK is an ordinary P: line, handled by the same rules as an answer to UN,
        // so code 0 registers the contact.
        w.server.expectLine("UK:01012340010,V10").sendLine("P:0,1202");
        confirmation->OkBtn->click();
        QVERIFY(w.done());
        QTRY_COMPARE(shownTexts().size(), 2);
        QCOMPARE(shownTexts()[1], u"Conf(01012340010)님이 등록 되었습니다."_s);
        QCOMPARE(w.captions(), signedInTree + QStringList({u"Bee"_s, u"Conf"_s}));
        // Looked up by port, which ties the check to the answer: 1202 came for Conf, so the name,
        // the phone and the V10 of the confirmation must all be found in that record.
        const ABuddy &conf = *w.tree().FindContactByPort("1202")->Data.buddy();
        QCOMPARE(conf.NickName, QByteArray("Conf"));
        QCOMPARE(conf.Phone, QByteArray("01012340010"));
        QCOMPARE(conf.VtNumber, QByteArray("V10"));
        QCOMPARE(w.tree().FindContactByPort("1201")->Data.buddy()->Phone, QByteArray("01055556666"));

        // Two additions sent before either answer: the answers come in order.
        Dialogs::Script::answer(QMessageBox::Ok);
        Dialogs::Script::answer(QMessageBox::Ok);
        w.server.expectLine("UN:82,0111111,One").expectLine("UN:82,0162222,Two");
        addThroughDialog(*w.form, u"011"_s, u"1111"_s, u"One"_s);
        addThroughDialog(*w.form, u"016"_s, u"2222"_s, u"Two"_s);
        QVERIFY(w.done());
        // The refusal belongs to One and the registration to Two. Matching the answers in any
        // order but that of the requests would register One under port 2002.
        w.server.sendLine("P:11").sendLine("P:0,2002");
        QVERIFY(w.done());
        QTRY_COMPARE(shownTexts().size(), 4);
        // The first two texts are the registrations of Bee and Conf from above.
        QCOMPARE(shownTexts().mid(2),
                 (QStringList{u"사용이 제한된 번호 입니다."_s, u"Two(0162222)님이 등록 되었습니다."_s}));
        QCOMPARE(w.tree().FindContactByPort("2002")->text(0), u"Two"_s);
    }

    void answersNobodyAwaitsAreIgnored_data()
    {
        // Each row leaves the client with no addition or new group waiting, reached in a different
        // way. Edits and deletes are included because they send a line but wait for no P: answer.
        QTest::addColumn<QString>("before"); // what the user did before the answers came
        QTest::newRow("nothing") << u"nothing"_s;
        QTest::newRow("an addition already answered") << u"answered"_s;
        QTest::newRow("an edit") << u"edit"_s;
        QTest::newRow("a delete") << u"delete"_s;
    }

    void answersNobodyAwaitsAreIgnored()
    {
        QFETCH(QString, before);
        SignedInWindow w;
        if (before == u"answered"_s) {
            Dialogs::Script::answer(QMessageBox::Ok);
            w.server.expectLine("UN:82,01012345678,Park").sendLine("P:11");
            addThroughDialog(*w.form, u"010"_s, u"12345678"_s, u"Park"_s);
            QVERIFY(w.done());
            // Waits until the refusal has been shown. Before that the addition still counts as
            // pending, and the first line below would be taken as its answer.
            QTRY_COMPARE(Dialogs::Script::shown().size(), 1);
        } else if (before == u"edit"_s) {
            w.select(u"Lee"_s);
            // The dialog is accepted untouched, so the UM line repeats Lee's present phone and
            // name.
            whenModal([](QWidget *modal) { qobject_cast<TUserAddForm *>(modal)->OkBtn->click(); });
            w.server.expectLine("UM:cd34,01198765432,Lee");
            named<QAction>(*w.form, "actMemberInfo")->trigger();
        } else if (before == u"delete"_s) {
            w.select(u"Lee"_s);
            Dialogs::Script::answer(QMessageBox::Yes);
            w.server.expectLine("UD:cd34");
            named<QAction>(*w.form, "actDeleteUser")->trigger();
        }
        QVERIFY(w.done());
        // Taken after the user's action and not assumed to be signedInTree, because the delete row
        // has already removed Lee.
        const QStringList tree = w.captions();
        const qsizetype shown = Dialogs::Script::shown().size();
        // The recharge count shows when the lines before it have been handled.
        w.server.sendLine("P:0,pk77")
            .sendLine("P:10,V9")
            .sendLine("P:")
            .sendLine("GG:15")
            .sendLine("GG:x")
            .sendLine("RV:5");
        QVERIFY(w.done());
        // Lines are handled in the order they arrive, so once the count is 5 the five lines before
        // it are over, and the checks below cannot run too early.
        QTRY_COMPARE(w.form->connection()->CashCount, 5);
        QCOMPARE(w.captions(), tree);
        QCOMPARE(Dialogs::Script::shown().size(), shown);
        QVERIFY(confirmations().isEmpty());
        // Even the unreadable "P:" and "GG:x" must not end the connection when nothing waits for
        // them. malformedAnswers shows the other case, where a waiting request makes "GG:x" fatal.
        QCOMPARE(w.form->connection()->State.load(), LoggedIn);
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("group");      // answers a new group rather than an addition
        QTest::addColumn<QString>("message"); // empty: the connection ends
        // These messages end with the whole line received, such as "P:0)", where an unknown code
        // shows only the code.
        const QString general = u"사용등록에 오류가 발생 했습니다. 휴대폰 번호를 확인하신후 다시 등록 하십시오.("_s;
        QTest::newRow("registered without a port") << QByteArray("P:0") << false << general + u"P:0)"_s;
        QTest::newRow("registered with an empty port") << QByteArray("P:0,") << false << general + u"P:0,)"_s;
        QTest::newRow("virtual number missing") << QByteArray("P:10") << false << general + u"P:10)"_s;
        QTest::newRow("no code") << QByteArray("P:") << false << general + u"P:)"_s;
        QTest::newRow("group number not a number") << QByteArray("GG:x") << true << QString();
        QTest::newRow("group number missing") << QByteArray("GG:") << true << QString();
        // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits
        // it would pass as group 0, so it has to be refused.
        QTest::newRow("group number out of range") << QByteArray("GG:4294967296") << true << QString();
    }

    void malformedAnswers()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, group);
        QFETCH(QString, message);
        SignedInWindow w;
        if (group) {
            Dialogs::Script::type(u"x"_s);
            w.server.expectLine("GA:x");
            named<QAction>(*w.form, "actNewGroup")->trigger();
        } else {
            w.server.expectLine("UN:82,01012345678,Park");
            addThroughDialog(*w.form, u"010"_s, u"12345678"_s, u"Park"_s);
        }
        QVERIFY(w.done());
        // Creating a group has already recorded its input box, so later checks compare with this
        // count and not with zero.
        const qsizetype asked = Dialogs::Script::shown().size();
        if (message.isEmpty()) {
            // The handler's failure ends the connection as a read error does.
            w.server.sendLine(line).expectClosed();
            QVERIFY(w.done());
            // A broken connection clears the tree until the client has signed in
            // again (which it starts at once, so the state may already have moved on).
            QTRY_VERIFY(w.captions().isEmpty());
            // The connection ends without a message to the user, in contrast to a malformed answer
            // to an addition.
            QCOMPARE(Dialogs::Script::shown().size(), asked);
        } else {
            // Reported; the connection stays, and the addition is over.
            Dialogs::Script::answer(QMessageBox::Ok);
            // The second line would be a valid registration. It must find no addition waiting,
            // which the unchanged tree proves once the recharge count has arrived.
            w.server.sendLine(line).sendLine("P:0,late").sendLine("RV:5");
            QVERIFY(w.done());
            QTRY_COMPARE(w.form->connection()->CashCount, 5);
            QCOMPARE(shownTexts(), QStringList{message});
            QCOMPARE(w.form->connection()->State.load(), LoggedIn);
            QCOMPARE(w.captions(), signedInTree);
        }
        QVERIFY(confirmations().isEmpty());
    }

    void editContact_data()
    {
        QTest::addColumn<QByteArray>("contacts");
        QTest::addColumn<int>("prefix"); // the index selected when the dialog opens
        QTest::addColumn<QString>("number");
        // The marker is -2 because -1 already has a meaning for the combo box: no entry is
        // selected.
        QTest::addColumn<int>("newPrefix");     // -2: left as it was
        QTest::addColumn<QString>("newNumber"); // empty: left as it was
        QTest::addColumn<QByteArray>("line");

        // The phone is split after three digits: 01712345678 gives the prefix 017, which is entry
        // 3, and 12345678 for the number box.
        QTest::newRow("known prefix") << QByteArray("AC:7,Kim,01712345678,V1,ab12,1") << 3 << u"12345678"_s << -2
                                      << QString() << QByteArray("UM:ab12,01712345678,Kimmy");
        QTest::newRow("known prefix, number changed")
            << QByteArray("AC:7,Kim,01712345678,V1,ab12,1") << 3 << u"12345678"_s << -2 << u"5555"_s
            << QByteArray("UM:ab12,0175555,Kimmy");
        // 021 is not among the prefixes, so the combo box stays empty and the number box shows
        // only 2345678. The cut digits are not visible, yet an untouched phone must go back
        // complete as 0212345678.
        QTest::newRow("unknown prefix kept when untouched")
            << QByteArray("AC:7,Kim,0212345678,V1,ab12,1") << -1 << u"2345678"_s << -2 << QString()
            << QByteArray("UM:ab12,0212345678,Kimmy");
        // Once the number is edited, the hidden 021 no longer applies, and without a chosen prefix
        // the phone is just what the box holds.
        QTest::newRow("unknown prefix, number changed: the number box alone")
            << QByteArray("AC:7,Kim,0211234567,V1,ab12,1") << -1 << u"1234567"_s << -2 << u"7654321"_s
            << QByteArray("UM:ab12,7654321,Kimmy");
        // Choosing entry 0 puts 010 in front of the shown digits: 010 and 2345678 give 0102345678.
        QTest::newRow("unknown prefix, a prefix chosen")
            << QByteArray("AC:7,Kim,0212345678,V1,ab12,1") << -1 << u"2345678"_s << 0 << QString()
            << QByteArray("UM:ab12,0102345678,Kimmy");
    }

    void editContact()
    {
        QFETCH(QByteArray, contacts);
        QFETCH(int, prefix);
        QFETCH(QString, number);
        QFETCH(int, newPrefix);
        QFETCH(QString, newNumber);
        QFETCH(QByteArray, line);

        SignedInWindow w("GR:7,Work", contacts);
        w.select(u"Kim"_s);
        // Registered before the action is triggered, because trigger() does not return until the
        // dialog is closed.
        whenModal([=](QWidget *modal) {
            auto *dialog = qobject_cast<TUserAddForm *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), u"대화 상대 등록정보"_s);
            QCOMPARE(dialog->cbPreNum->currentIndex(), prefix);
            QCOMPARE(dialog->edNumber->text(), number);
            QVERIFY(!dialog->edNumber->isReadOnly());
            QCOMPARE(dialog->edVtNumber->text(), u"V1"_s);
            QVERIFY(dialog->edVtNumber->isVisible());
            QVERIFY(!dialog->cbSendMsg->isVisible());
            dialog->edNickName->setText(u"Kimmy"_s);
            if (newPrefix != -2)
                dialog->cbPreNum->setCurrentIndex(newPrefix);
            if (!newNumber.isEmpty()) {
                // Typed key by key, as QLineEdit signals textEdited for user input but not for
                // setText(). The box is cleared first, or the new digits would be added behind the
                // old ones.
                dialog->edNumber->clear();
                QTest::keyClicks(dialog->edNumber, newNumber);
            }
            dialog->OkBtn->click();
        });
        w.server.expectLine(line);
        named<QAction>(*w.form, "actMemberInfo")->trigger();
        QVERIFY(w.done());
        // The new name shows without any answer from the server: the script only reads the UM line
        // and sends nothing back.
        QCOMPARE(w.captions(), (QStringList{u"Work (1)"_s, u"-Kimmy"_s}));
        QCOMPARE(w.form->connection()->CmdType, QByteArray("UM"));
        // The stored phone must equal the one sent, which is the second field:
        // "UM:ab12,0175555,Kimmy" gives 0175555.
        QCOMPARE(w.node(u"Kimmy"_s)->Data.buddy()->Phone, line.split(',')[1]);
    }

    void deleteContact_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("last of its group")
            << u"Kim"_s << QMessageBox::Yes << QStringList{u"Family"_s, u"Work"_s, u"Lee"_s} << QByteArray("UD:ab12");
        QTest::newRow("at the root") << u"Lee"_s << QMessageBox::Yes
                                     << QStringList{u"Family"_s, u"Work (1)"_s, u"-Kim"_s} << QByteArray("UD:cd34");
        // The empty line means that no UD is queued, so the server's next line has to be the GA:x
        // of the new group.
        QTest::newRow("answered no") << u"Kim"_s << QMessageBox::No << signedInTree << QByteArray();
    }

    void deleteContact()
    {
        QFETCH(QString, contact);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, tree);
        QFETCH(QByteArray, line);

        SignedInWindow w;
        w.select(contact);
        // The button answers the delete question and the text goes to the new group's input box.
        // Both are scripted now because the two actions run directly one after the other.
        Dialogs::Script::answer(answer);
        Dialogs::Script::type(u"x"_s);
        if (!line.isEmpty())
            w.server.expectLine(line);
        w.server.expectLine("GA:x");
        named<QAction>(*w.form, "actDeleteUser")->trigger();
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        QCOMPARE(Dialogs::Script::shown()[0].text, u"대화 상대를 삭제 할까요?"_s);
        QCOMPARE(Dialogs::Script::shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(w.captions(), tree);
    }

    void contactActionsNeedAContact_data()
    {
        QTest::addColumn<QString>("selected");
        // An empty name leaves the window as it is after the sign-in, without any selection made
        // by the test.
        QTest::newRow("nothing selected") << QString();
        QTest::newRow("a group selected") << u"Family"_s;
    }

    void contactActionsNeedAContact()
    {
        QFETCH(QString, selected);
        SignedInWindow w;
        if (!selected.isEmpty())
            w.select(selected);
        Dialogs::Script::type(u"x"_s);
        // Neither action may send a line, so neither UM nor UD may come before this one.
        w.server.expectLine("GA:x");
        named<QAction>(*w.form, "actMemberInfo")->trigger();
        named<QAction>(*w.form, "actDeleteUser")->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Dialogs::Script::shown().size(), 0);
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        QCOMPARE(w.captions(), signedInTree);
    }

    void newGroup()
    {
        SignedInWindow w;
        Dialogs::Script::type(u"새 그룹"_s);
        // The name goes out in the Korean code page and not as UTF-8: two bytes for each of the
        // three syllables, with the space unchanged. The answer then gives only the group's
        // number, so the client has to remember the name it asked for.
        w.server.expectLine("GA:\xbb\xf5 \xb1\xd7\xb7\xec").sendLine("GG:15");
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        QTRY_COMPARE(w.captions(), (signedInTree + QStringList{u"새 그룹"_s}));
        const Dialogs::Shown shown = Dialogs::Script::shown()[0];
        QCOMPARE(shown.title, u"새 그룹 만들기"_s);
        QCOMPARE(shown.text, u"그룹명: "_s);
        // The input box opens with a proposed name.
        QCOMPARE(shown.initial, u"새 그룹"_s);
        QCOMPARE(w.node(u"새 그룹"_s)->Data.group()->GroupNum, 15);
    }

    void twoNewGroupsAnsweredAfterBoth()
    {
        SignedInWindow w;
        Dialogs::Script::type(u"A"_s);
        Dialogs::Script::type(u"B"_s);
        w.server.expectLine("GA:A").expectLine("GA:B");
        named<QAction>(*w.form, "actNewGroup")->trigger();
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        // The answers hold nothing but numbers, so their order is the only link to the names: 21
        // must go to A and 22 to B.
        w.server.sendLine("GG:21").sendLine("GG:22");
        QVERIFY(w.done());
        // Each answer takes the name of its own request.
        QTRY_COMPARE(w.captions(), (signedInTree + QStringList{u"A"_s, u"B"_s}));
        // Family, Work and Lee take the places 0 to 2, so the new groups stand at 3 and 4, behind
        // the root contact.
        QCOMPARE(static_cast<ContactNode *>(w.tree().topLevelItem(3))->Data.group()->GroupNum, 21);
        QCOMPARE(static_cast<ContactNode *>(w.tree().topLevelItem(4))->Data.group()->GroupNum, 22);
    }

    void separatorsRefusedAsTypedAndPasted_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("line");
        // Every row ends with the same name "abcde", which shows that the text left in the input
        // is also the text sent.
        QTest::newRow("nickname of an addition") << u"add"_s << QByteArray("UN:82,01012345678,abcde");
        QTest::newRow("nickname of an edit") << u"edit"_s << QByteArray("UM:cd34,01198765432,abcde");
        QTest::newRow("name of a new group") << u"new group"_s << QByteArray("GA:abcde");
        QTest::newRow("new name of a group") << u"rename"_s << QByteArray("GM:3,abcde");
    }

    void separatorsRefusedAsTypedAndPasted()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, line);
        SignedInWindow w;
        // The real dialogs, so their own inputs do the refusing.
        whenModal([input](QWidget *modal) {
            // Group names are asked for in a plain input dialog, contact names in the add and edit
            // form. One handler serves both because only the row decides which of them opens.
            if (auto *box = qobject_cast<QInputDialog *>(modal)) {
                typeAndPasteSeparators(box->findChild<QLineEdit *>());
                box->accept();
                return;
            }
            auto *dialog = qobject_cast<TUserAddForm *>(modal);
            QVERIFY(dialog);
            // An addition without a number would be refused before anything is sent. The prefix is
            // left alone, and the expected line shows that it starts as 010.
            if (input == u"add"_s)
                dialog->edNumber->setText(u"12345678"_s);
            typeAndPasteSeparators(dialog->edNickName);
            dialog->OkBtn->click();
        });
        w.server.expectLine(line);
        if (input == u"add"_s) {
            named<QAction>(*w.form, "actAddUser")->trigger();
        } else if (input == u"edit"_s) {
            w.select(u"Lee"_s);
            named<QAction>(*w.form, "actMemberInfo")->trigger();
        } else if (input == u"new group"_s) {
            named<QAction>(*w.form, "actNewGroup")->trigger();
        } else {
            // Selected by the plain caption, as Family is empty and shows no count.
            w.select(u"Family"_s);
            named<QAction>(*w.form, "actRenameGroup")->trigger();
        }
        QVERIFY(w.done());
    }

    void namesFromTheListWithSeparatorsAreNotSentBack_data()
    {
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<QByteArray>("contacts");
        QTest::addColumn<QString>("selected");
        // Names arriving in the server's lists may hold separators and must be shown complete: the
        // slash does not end the contact here, nor does the comma end the group's name in the next
        // row.
        QTest::newRow("nickname with a slash") << QByteArray("GR:") << QByteArray("AC:0,a/b,0101,V,p1,0") << u"a/b"_s;
        QTest::newRow("group name with a comma") << QByteArray("GR:3,a,b/") << QByteArray("AC:") << u"a,b"_s;
    }

    void namesFromTheListWithSeparatorsAreNotSentBack()
    {
        QFETCH(QByteArray, groups);
        QFETCH(QByteArray, contacts);
        QFETCH(QString, selected);
        SignedInWindow w(groups, contacts);
        w.select(selected);
        const bool contact = w.node(selected)->Data.kind() == ANodeData::Contact;
        if (!contact)
            Dialogs::Script::type(selected); // the rename box left as it was
        // Scripted texts are used in order: for a group, the unchanged name goes to the rename box
        // first and the x to the new group's box. This button is for the warning between them.
        Dialogs::Script::answer(QMessageBox::Ok);
        Dialogs::Script::type(u"x"_s);
        w.server.expectLine("GA:x"); // and nothing before it
        if (contact) {
            whenModal([](QWidget *modal) { qobject_cast<TUserAddForm *>(modal)->OkBtn->click(); });
            named<QAction>(*w.form, "actMemberInfo")->trigger();
        } else {
            named<QAction>(*w.form, "actRenameGroup")->trigger();
        }
        QTRY_VERIFY(shownTexts().contains(u"이름에는 쉼표(,)와 빗금(/)을 쓸 수 없습니다. 이름을 고쳐 주십시오."_s));
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        // The refused name stays in the tree as the server gave it, since only sending it back is
        // prevented.
        QVERIFY(w.node(selected));
    }

    void fullTreeTakesNoMore_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::newRow("groups") << true;
        QTest::newRow("contacts") << false;
    }

    void fullTreeTakesNoMore()
    {
        QFETCH(bool, groups);
        SignedInWindow w;
        if (groups) {
            std::vector<AGroup> more;
            // Counting starts from the groups already present, so the tree ends exactly at the
            // limit. With g starting at 2, the numbers begin at 1002 and cannot meet the existing
            // 3 and 7.
            for (int g = w.tree().groupCount(); g < ContactTree::maxGroups; ++g)
                more.push_back(AGroup{1000 + g, 0, "g"});
            w.tree().addGroups(more);
        } else {
            // The running count serves as the port, which gives the added contacts ports that
            // differ from each other and from ab12 and cd34.
            for (int c = w.tree().contactCount(); c < ContactTree::maxContacts; ++c)
                w.tree().addContact(ABuddy{0, "c", "0", "V", QByteArray::number(c), 0});
        }
        Dialogs::Script::answer(QMessageBox::Ok);
        (groups ? named<QAction>(*w.form, "actNewGroup") : named<QAction>(*w.form, "actAddUser"))->trigger();
        QCOMPARE(shownTexts(), QStringList{groups ? u"그룹은 10000개까지 만들 수 있습니다."_s
                                                  : u"대화상대는 10000명까지 등록할 수 있습니다."_s});
        // The limit is reported instead of opening the input, so the user does not fill in a
        // dialog in vain.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void groupInputCancelled_data()
    {
        // An optional without a value is a cancelled box; one holding an empty string is a box
        // accepted with nothing typed. Both must end without a request.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("rename");
        QTest::newRow("new group cancelled") << std::optional<QString>() << false;
        QTest::newRow("new group empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("rename cancelled") << std::optional<QString>() << true;
        QTest::newRow("rename empty") << std::optional<QString>(QString()) << true;
    }

    void groupInputCancelled()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, rename);
        SignedInWindow w;
        w.select(u"Work (1)"_s);
        // The first text, or the cancel, is for the action under test, and the x for the new group
        // that follows it.
        Dialogs::Script::type(typed);
        Dialogs::Script::type(u"x"_s);
        w.server.expectLine("GA:x");
        (rename ? named<QAction>(*w.form, "actRenameGroup") : named<QAction>(*w.form, "actNewGroup"))->trigger();
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        QCOMPARE(w.captions(), signedInTree);
        // Only the second box may have left a name for a request, so an empty one must not be
        // stored.
        QCOMPARE(w.form->connection()->AddGroupName, QByteArray("x"));
    }

    void renameKeepsTheCount()
    {
        SignedInWindow w("GR:7,Work", "AC:7,A,0,V,p1,0/7,B,0,V,p2,0/7,C,0,V,p3,0");
        w.select(u"Work (3)"_s);
        Dialogs::Script::type(u"Team"_s);
        // The count belongs to the caption only: neither the rename box, which opens with "Work",
        // nor the line sent may hold the "(3)".
        w.server.expectLine("GM:7,Team");
        named<QAction>(*w.form, "actRenameGroup")->trigger();
        QVERIFY(w.done());
        QCOMPARE(Dialogs::Script::shown()[0].title, u"그룹 이름 바꾸기"_s);
        QCOMPARE(Dialogs::Script::shown()[0].initial, u"Work"_s);
        QCOMPARE(w.captions(), (QStringList{u"Team (3)"_s, u"-A"_s, u"-B"_s, u"-C"_s}));
    }

    void deleteGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QByteArray>("line");

        const QString question = u"그룹을 삭제 할까요?"_s;
        // Work still holds Kim, so a notice with only an Ok comes up in place of the question, and
        // nothing is sent.
        QTest::newRow("refused with contacts")
            << u"Work (1)"_s << QList<QMessageBox::StandardButton>{QMessageBox::Ok}
            << QStringList{u"대화 상대가 있으면 그룹을 삭제 할수 없습니다."_s} << signedInTree << QByteArray();
        QTest::newRow("empty group, yes")
            << u"Family"_s << QList<QMessageBox::StandardButton>{QMessageBox::Yes} << QStringList{question}
            << QStringList{u"Work (1)"_s, u"-Kim"_s, u"Lee"_s} << QByteArray("GD:3");
        QTest::newRow("empty group, no") << u"Family"_s << QList<QMessageBox::StandardButton>{QMessageBox::No}
                                         << QStringList{question} << signedInTree << QByteArray();
    }

    void deleteGroup()
    {
        QFETCH(QString, group);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, tree);
        QFETCH(QByteArray, line);

        SignedInWindow w;
        w.select(group);
        for (QMessageBox::StandardButton answer : answers)
            Dialogs::Script::answer(answer);
        // Needed by the new group that marks the end, after the buttons for the delete have been
        // used up.
        Dialogs::Script::type(u"x"_s);
        if (!line.isEmpty())
            w.server.expectLine(line);
        w.server.expectLine("GA:x");
        named<QAction>(*w.form, "actDeleteGroup")->trigger();
        named<QAction>(*w.form, "actNewGroup")->trigger();
        QVERIFY(w.done());
        // The new group's input box is recorded behind the texts of the delete, so only as many as
        // expected are compared.
        QCOMPARE(shownTexts().mid(0, texts.size()), texts);
        QCOMPARE(w.captions(), tree);
    }

    void contactMenuFollowsTheSelection_data()
    {
        QTest::addColumn<QString>("selected");
        // The flags follow the order in which the test gathers the items, so both lists must be
        // changed together.
        QTest::addColumn<QList<bool>>("enabled"); // miSend, miMemberInfo, miDeleteUser, miRenameGroup, miDeleteGroup
        QTest::newRow("contact") << u"Kim"_s << QList<bool>{true, true, true, false, false};
        QTest::newRow("group") << u"Family"_s << QList<bool>{false, false, false, true, true};
        QTest::newRow("nothing") << QString() << QList<bool>{false, false, false, false, false};
    }

    void contactMenuFollowsTheSelection()
    {
        QFETCH(QString, selected);
        QFETCH(QList<bool>, enabled);
        SignedInWindow w;
        TMainForm &f = *w.form;
        if (!selected.isEmpty())
            w.select(selected);
        // popup() returns at once, unlike exec(), so the items can be read while the menu is open
        // and its preparations have run.
        named<QMenu>(f, "contactsMenu")->popup(QPoint(10, 10));
        QList<bool> state;
        for (QAction *item :
             {named<QAction>(f, "miSend"), named<QAction>(f, "miMemberInfo"), named<QAction>(f, "miDeleteUser"),
              named<QAction>(f, "miRenameGroup"), named<QAction>(f, "miDeleteGroup")})
            state.append(item->isEnabled());
        // Hidden before the comparison, because a failing QCOMPARE leaves the function and would
        // leave the menu open.
        named<QMenu>(f, "contactsMenu")->hide();
        QCOMPARE(state, enabled);
        QVERIFY(named<QAction>(f, "A1")->isEnabled());
        QVERIFY(named<QAction>(f, "N6")->isEnabled());
        // The actions and the popups keep their own states.
        for (QAction *action :
             {named<QAction>(f, "actSendText"), named<QAction>(f, "actMemberInfo"), named<QAction>(f, "actDeleteUser"),
              named<QAction>(f, "actRenameGroup"), named<QAction>(f, "actDeleteGroup")})
            QVERIFY(action->isEnabled());
        // The items run their actions.
        if (selected == u"Kim"_s) {
            // Answered with No, so the question alone proves that the item ran its action, and no
            // line is sent that the server does not expect.
            Dialogs::Script::answer(QMessageBox::No);
            named<QAction>(f, "miDeleteUser")->trigger();
            QCOMPARE(shownTexts(), QStringList{u"대화 상대를 삭제 할까요?"_s});
        }
    }

    // Enter on a contact opens its conversation window, as a double click
    // does; on a group nothing opens.
    void enterOpensTheConversation_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("opened");
        QTest::newRow("contact, Return") << u"Kim"_s << int(Qt::Key_Return) << true;
        QTest::newRow("root contact, keypad Enter") << u"Lee"_s << int(Qt::Key_Enter) << true;
        QTest::newRow("group") << u"Work (1)"_s << int(Qt::Key_Return) << false;
    }

    void enterOpensTheConversation()
    {
        QFETCH(QString, node);
        QFETCH(int, key);
        QFETCH(bool, opened);
        SignedInWindow w;
        w.tree().setFocus();
        w.select(node);
        // Qt reports the Enter of the number pad as Key_Enter with the keypad modifier, and the
        // main one as Key_Return without it.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(&w.tree(), Qt::Key(key), modifiers);
        // trigger by key is handled before keyClick() returns, so the list can be read without
        // waiting.
        QCOMPARE(w.form->SessionList().size(), opened ? 1 : 0);
        if (opened) {
            TSessionForm *window = w.form->SessionList().first();
            QVERIFY(window->isVisible());
            QCOMPARE(window->LGN.NickName, node.toLatin1());
        }
    }

    // Shift+F10 and the Menu key open the selected node's popup menu beside
    // the node, wherever the mouse is, with its first entry ready.
    void menuKeysOpenThePopupAtTheNode_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("menuKey");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("ready");
        QTest::newRow("contact, Shift+F10") << u"Kim"_s << false << u"spUser"_s << u"actSendText"_s;
        QTest::newRow("contact, Menu key") << u"Lee"_s << true << u"spUser"_s << u"actSendText"_s;
        QTest::newRow("group, Shift+F10") << u"Family"_s << false << u"spGroup"_s << u"actNewGroup"_s;
        QTest::newRow("nothing selected") << QString() << true << QString() << QString();
    }

    void menuKeysOpenThePopupAtTheNode()
    {
        QFETCH(QString, node);
        QFETCH(bool, menuKey);
        QFETCH(QString, menu);
        QFETCH(QString, ready);
        SignedInWindow w;
        ContactTree &tree = w.tree();
        tree.setFocus();
        // For the row without a selection the empty caption matches no node, node() gives null,
        // and setCurrentItem(nullptr) leaves the tree without a current item.
        w.select(node);
        if (menuKey) {
            // What the window system sends for the Menu key: a request from
            // the keyboard carrying the mouse's place, here far off.
            const QPoint mouse(tree.width() - 2, tree.height() - 2);
            QContextMenuEvent request(QContextMenuEvent::Keyboard, mouse, tree.mapToGlobal(mouse));
            QApplication::sendEvent(&tree, &request);
        } else {
            QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier);
        }
        QMenu *user = named<QMenu>(*w.form, "spUser");
        QMenu *group = named<QMenu>(*w.form, "spGroup");
        // A failing check returns early, so the guard closes both menus on every way out of the
        // function.
        const auto guard = qScopeGuard([&] {
            user->hide();
            group->hide();
        });
        if (menu.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a menu opened late gets
            // 50 milliseconds to appear.
            QTest::qWait(50);
            QVERIFY(!user->isVisible() && !group->isVisible());
            return;
        }
        QMenu *shown = named<QMenu>(*w.form, menu.toLatin1().constData());
        QTRY_VERIFY(shown->isVisible());
        QVERIFY(!(shown == user ? group : user)->isVisible());
        // The row is given in viewport coordinates and the menu in screen coordinates, so the row
        // is mapped before the two are compared.
        const QRect row(tree.viewport()->mapToGlobal(tree.visualItemRect(w.node(node)).topLeft()),
                        tree.visualItemRect(w.node(node)).size());
        // The menu has to start at the row's lower edge, within 2 pixels, and inside the row's
        // width. For a row at 100 with a height of 20, bottom() is 119, so a top from 117 to 121
        // passes.
        QVERIFY2(qAbs(shown->geometry().top() - row.bottom()) <= 2 && shown->geometry().left() >= row.left()
                     && shown->geometry().left() < row.right(),
                 qPrintable(u"menu at %1,%2; row %3,%4 to %5,%6"_s.arg(shown->x())
                                .arg(shown->y())
                                .arg(row.left())
                                .arg(row.top())
                                .arg(row.right())
                                .arg(row.bottom())));
        QCOMPARE(shown->activeAction(), named<QAction>(*w.form, ready.toLatin1().constData()));
    }

    // F6 and Shift+F6 go round the contact tree and the status area; Enter
    // or Space on a status part runs it, as a click does.
    void f6GoesRoundTreeAndStatusArea()
    {
        SignedInWindow w;
        TMainForm &f = *w.form;
        auto *state = named<ClickLabel>(f, "idState");
        auto *count = named<ClickLabel>(f, "spSkinStatusPanel1");
        // As the sign-in and the recharge answer set them.
        state->setText(u"minji"_s);
        count->setText(u"충전건수 5건"_s);
        // Keyboard focus only exists in the active window; without this focusWidget() could be
        // null in the loop below.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        w.tree().setFocus();
        // Each step starts where the one before ended: forward from the tree over both status
        // parts and back to it, then the same round backwards.
        const QList<std::pair<Qt::KeyboardModifiers, QWidget *>> steps{
            {Qt::NoModifier, state},    {Qt::NoModifier, count},    {Qt::NoModifier, &w.tree()},
            {Qt::ShiftModifier, count}, {Qt::ShiftModifier, state}, {Qt::ShiftModifier, &w.tree()},
        };
        for (const auto &[modifiers, expected] : steps) {
            // The key goes to whichever widget has the focus, so the status parts must pass F6 on
            // as well as the tree does.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // A part with nothing to say is passed over.
        count->clear();
        // The loop ended on the tree. Going backwards the count would be next, but it is empty
        // now, so the focus goes on to the state.
        QTest::keyClick(&w.tree(), Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), state);

        QSignalSpy clicks(state, &ClickLabel::clicked);
        QTest::keyClick(state, Qt::Key_Space);
        QTest::keyClick(state, Qt::Key_Return);
        QTest::keyClick(state, Qt::Key_A);
        // Space and Return each run the part once, while the letter must not.
        QCOMPARE(clicks.size(), 2);
    }

    void contactMenuUntouchedSignedOut()
    {
        SignedInWindow w;
        TMainForm &f = *w.form;
        w.select(u"Kim"_s);
        Dialogs::Script::answer(QMessageBox::Yes);
        w.server.expectLine("LX:");
        named<QAction>(f, "actLogout")->trigger();
        QVERIFY(w.done());
        const QList<QAction *> items{named<QAction>(f, "miSend"),       named<QAction>(f, "A1"),
                                     named<QAction>(f, "miMemberInfo"), named<QAction>(f, "miDeleteUser"),
                                     named<QAction>(f, "N6"),           named<QAction>(f, "miRenameGroup"),
                                     named<QAction>(f, "miDeleteGroup")};
        for (QAction *item : items)
            QVERIFY(!item->isEnabled());
        // Works as a marker: if opening the menu set the items again while signed out, this one
        // would not keep the enabled state given to it by hand.
        named<QAction>(f, "miRenameGroup")->setEnabled(true); // a state no sign-out look would have
        named<QMenu>(f, "contactsMenu")->popup(QPoint(10, 10));
        named<QMenu>(f, "contactsMenu")->hide();
        QVERIFY(named<QAction>(f, "miRenameGroup")->isEnabled());
        QVERIFY(!named<QAction>(f, "miSend")->isEnabled());
    }

    void disconnectDuringAnEditSendsNothing()
    {
        SignedInWindow w;
        w.select(u"Kim"_s);
        whenModal([&w](QWidget *modal) {
            // The server ends the session while the dialog is open.
            w.form->connection()->Disconnect();
            // Pressed when the session is already over, as a user might who has not noticed it.
            // The dialog must close without sending.
            qobject_cast<TUserAddForm *>(modal)->OkBtn->click();
        });
        // Queued before the action, since everything happens inside trigger(). The connection must
        // close right after LX, so a UM line from the dialog would break the script.
        w.server.expectLine("LX:").expectClosed();
        named<QAction>(*w.form, "actMemberInfo")->trigger();
        QVERIFY(w.done());
        QCOMPARE(w.tree().topLevelItemCount(), 0);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestContactOperations>(argc, argv);
}
#include "tst_contactoperations.moc"
