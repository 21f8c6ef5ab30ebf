/*
 * Drives the group-send window as a user would and checks what it says and what it writes to the
 * server. Most tests build a Window, which ties the dialog to a real connection to a scripted
 * server on the local host, a settable clock and a send function that can be made to fail. A test
 * fills the lists and the text, queues the answers for the message boxes, presses send, and then
 * compares the boxes shown and the next line the server reads. Answers have to be queued before
 * the click, because the click runs the whole exchange with the user before it returns. The last
 * tests go through the main window and GroupSend, to cover opening the window, the acknowledgement
 * and the page buttons.
 */
#include "client/contacts/ContactTree.h"
#include "client/groupsend/GroupSend.h"
#include "client/groupsend/MinuteSpinBox.h"
#include "client/groupsend/TGroupSend.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "client/signin/SignIn.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Translations.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/InputMethodPlayer.h"
#include "tests/support/Named.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/WhenModal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The default clock. The window proposes ten minutes later, which is why 14:13 and
// "2026,3,7,14,13" appear in the expected questions and lines.
const QDateTime afternoon(QDate(2026, 3, 7), QTime(14, 3));

// Types text as an input method commits it, one character at a time.
void typeText(QWidget *widget, const QString &text)
{
    // One event per character lets the window refuse a single one and still take those after it.
    // The loop walks UTF-16 units, so a character outside the basic plane would be sent in halves.
    for (const QChar c : text) {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(widget, &commit);
    }
}

QList<Dialogs::Shown> shownMessages()
{
    return Dialogs::Script::shown();
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int row = 0; row < list->count(); ++row)
        out.append(list->item(row)->text());
    return out;
}

// The userPort is the key that stands for the contact in the sent line. Group and phone are the
// same for all contacts made here, as the expected lines do not carry them.
ABuddy contact(const QByteArray &nickName, const QByteArray &userPort)
{
    ABuddy buddy;
    buddy.GroupNum = 7;
    buddy.NickName = nickName;
    buddy.Phone = "01000000000";
    buddy.UserPort = userPort;
    return buddy;
}

// The window on a connection to a scripted server, signed in as far as the
// window can tell, with contacts A to E (keys 1001 to 1005) and a fixed clock.
struct Window
{
    ScriptedServer server;
    TBRV connection{nullptr};
    // Read by the dialog through a callback, so a test can move the clock after the window is open
    // by assigning to it.
    QDateTime now;
    bool writesFail = false; // as when the connection broke under the window
    std::unique_ptr<TGroupSend> dialog;

    // signedIn false: connected, but the sign-in has not completed.
    explicit Window(int contacts = 5, bool signedIn = true, QDateTime clock = afternoon)
        : now(std::move(clock))
    {
        // The server's accept step is scripted before the client connects; waitDone then confirms
        // that it took place.
        server.accept();
        connection.Host = u"127.0.0.1"_s;
        connection.Port = server.port();
        // A failed QVERIFY would only leave this constructor and let the test run on with half a
        // fixture, so a broken setup ends the program.
        if (!connection.Connect() || !server.waitDone())
            qFatal("no connection to the scripted server");
        if (signedIn)
            connection.markSignedIn();
        // Reads writesFail at each call, so a test can change it after construction. Returning
        // false without writing is how the dialog learns that nothing went out.
        const auto send = [this](const QByteArray &line) {
            if (writesFail)
                return false;
            connection.SendLine(line);
            return true;
        };
        dialog = std::make_unique<TGroupSend>(connection, send, [this] { return now; });
        // Contact i gets the letter 'A' + i and the key 1001 + i, so the fifth is E with 1005.
        // They are added before the window is shown, because its first activation selects the
        // contacts in the list.
        for (int i = 0; i < contacts; ++i)
            dialog->addContact(contact(QByteArray(1, char('A' + i)), QByteArray::number(1001 + i)));
        dialog->show();
        // The first activation fills in the proposed time and selects the contacts. Without the
        // wait it could come later and overwrite what a test has already set.
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qFatal("the window did not become active");
    }

    // The dialog works on connection and calls back into this object, so it goes first. Being the
    // last member it would do so anyway; the explicit reset keeps that true if the members are
    // reordered.
    ~Window() { dialog.reset(); }

    // Selects exactly the given rows of a list.
    static void select(QListWidget *list, const QList<int> &rows)
    {
        // The activation leaves all contacts selected and setSelected only adds to that, so the
        // old selection has to go first.
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }

    // Moves rows 0 to count - 1 from the contacts to the recipients. A count of 0 clears the
    // selection, so the click moves nobody.
    void moveFirst(int count)
    {
        QList<int> rows;
        for (int row = 0; row < count; ++row)
            rows.append(row);
        select(dialog->lbxUserList, rows);
        dialog->Button1->click();
    }

    // Adding a number may raise a box: an error for a bad number, or a request for the sender's
    // number if that is still missing. A caller either fills edSendPhone first or queues an
    // answer.
    void addTyped(const QString &number)
    {
        dialog->edPhone->setText(number);
        dialog->Button4->click();
    }

    // The window opens with the reservation ticked, so an immediate send has to untick it.
    void immediate() { dialog->SendRes->setChecked(false); }

    // The recharge count as the server last reported it to this sign-in.
    void reportCount(qint32 count)
    {
        // Both fields are needed: the window ignores the count until it is marked as reported.
        connection.CashCount = count;
        connection.cashCountReported = true;
    }

    // Confirms with Yes and sends.
    void send(QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        // Queued before the click, since click() returns only after the question has been answered
        // and acted on.
        Dialogs::Script::answer(answer);
        dialog->SendBtn->click();
    }

    // True when the next line the server reads is exactly line: nothing else
    // was written before it.
    bool nextLineIs(const QByteArray &line)
    {
        server.expectLine(line);
        const bool ok = server.waitDone();
        // QVERIFY in the caller would print only the expression, so the server's own account of
        // the mismatch is logged here.
        if (!ok)
            qWarning("%s", qPrintable(server.error()));
        return ok;
    }

    // Nothing was written: a probe written now is the next line.
    bool nothingWritten()
    {
        // Goes straight to the connection and not through the dialog's send function, so
        // writesFail does not hold it back. The server reads the probe here, so a test can go on
        // to expect further lines.
        connection.SendLine("probe");
        return nextLineIs("probe");
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot named before the suffix, which then runs once per row.
class TestGroupSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Queued answers and the record of shown boxes belong to no test object and would carry over.
    // Many tests compare the exact number of boxes, so each starts from an empty script.
    void init() { Dialogs::Script::clear(); }

    void controlsAsAssistiveTechnologyFindsThem_data();
    void controlsAsAssistiveTechnologyFindsThem();
    void windowShape();
    void activationProposesTheTime_data();
    void activationProposesTheTime();
    void choicesSurviveActivation();
    void reservedBoxesFollowTheCheckMark();
    void numberBoxesTakeDigitsOnly_data();
    void numberBoxesTakeDigitsOnly();
    void typedNumber_data();
    void typedNumber();
    void typedNumberOnlyOnce();
    void counter_data();
    void counter();
    void typingStopsAtTheLimit();
    void composingText();
    void moveButtonsKeepOrderAndKinds();
    void immediateSend_data();
    void immediateSend();
    void refusals_data();
    void refusals();
    void costInTheQuestion_data();
    void costInTheQuestion();
    void countThatCannotCoverRefuses_data();
    void countThatCannotCoverRefuses();
    void countNotYetReported();
    void costAsTheBoxShowsIt();
    void reservedSend_data();
    void reservedSend();
    void answeringNoThenSendingAgain();
    void notSentKeepsTheWindow_data();
    void notSentKeepsTheWindow();
    void reservedMinute();
    void emptyMinuteRefused();
    void lineLimit_data();
    void lineLimit();
    void openedFromTheMainWindow();
    void acknowledgement_data();
    void acknowledgement();
    void pageButtonsReachTheirHooks();
};

void TestGroupSend::controlsAsAssistiveTechnologyFindsThem_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("labelled"); // also named by a label whose buddy it is
    QTest::newRow("contacts") << u"lbxUserList"_s << u"대화 상대"_s << int(QAccessible::List) << false;
    QTest::newRow("recipients") << u"lbxSendList"_s << u"받는 사람"_s << int(QAccessible::List) << false;
    QTest::newRow("typed number") << u"edPhone"_s << u"받는 사람 번호"_s << int(QAccessible::EditableText) << true;
    QTest::newRow("sender number") << u"edSendPhone"_s << u"보내는 번호"_s << int(QAccessible::EditableText) << true;
    QTest::newRow("hour") << u"SendTime"_s << u"시"_s << int(QAccessible::ComboBox) << true;
    QTest::newRow("minute") << u"SendMin"_s << u"분"_s << int(QAccessible::SpinBox) << true;
    QTest::newRow("text") << u"SendText"_s << u"전송 내용"_s << int(QAccessible::EditableText) << false;
    // The counter's accessible name is its text, so this row also pins the initial text. It has no
    // leading blank, unlike the text after a change, such as " 77자 남음".
    QTest::newRow("counter") << u"SendLeft"_s << u"80자 남음"_s << int(QAccessible::StaticText) << false;
    QTest::newRow("reserved") << u"SendRes"_s << u"예약 전송"_s << int(QAccessible::CheckBox) << false;
    QTest::newRow("add") << u"Button1"_s << u"추가 >>"_s << int(QAccessible::Button) << false;
    QTest::newRow("remove") << u"Button2"_s << u"<< 삭제"_s << int(QAccessible::Button) << false;
    QTest::newRow("add typed") << u"Button4"_s << u"추가(A)"_s << int(QAccessible::Button) << false;
    QTest::newRow("reserved list") << u"ReservedMsg"_s << u"예약 내용 보기"_s << int(QAccessible::Button) << false;
    QTest::newRow("emoticons") << u"Button3"_s << u"이모티콘"_s << int(QAccessible::Button) << false;
    QTest::newRow("send") << u"SendBtn"_s << u"예약(즉시) 전송(S)"_s << int(QAccessible::Button) << false;
    QTest::newRow("close") << u"Button5"_s << u"닫기"_s << int(QAccessible::Button) << false;
}

void TestGroupSend::controlsAsAssistiveTechnologyFindsThem()
{
    QFETCH(QString, objectName);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(bool, labelled);
    Window w;
    // Found by object name, so renaming a control's object breaks this test even if the window
    // looks the same.
    auto *widget = w.dialog->findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    // On Linux a combo box's name is its value; its label names it through the relation.
    if (role != QAccessible::ComboBox)
        QCOMPARE(iface->text(QAccessible::Name), name);
    if (labelled) {
        // Its label in the same parent, besides any group box around it.
        QStringList labels;
        for (const auto &relation : iface->relations(QAccessible::Label))
            if (qobject_cast<QLabel *>(relation.first->object()))
                labels.append(relation.first->text(QAccessible::Name));
        // Compares the whole list, so a control with two labels, or with none, does not pass.
        QCOMPARE(labels, QStringList{name});
    }
}

void TestGroupSend::windowShape()
{
    Window w;
    QCOMPARE(w.dialog->windowTitle(), u"그룹 전송"_s);
    // The designed size unless the fonts at hand need more; then the least that shows every text.
    QCOMPARE(w.dialog->minimumSize(), w.dialog->maximumSize());
    // expandedTo takes the larger value for width and height separately: a hint of 700x300 would
    // give 700x333.
    QCOMPARE(w.dialog->size(), QSize(652, 333).expandedTo(w.dialog->minimumSizeHint()));
    qInfo("group-send window: %dx%d", w.dialog->width(), w.dialog->height());
    for (QWidget *text : w.dialog->findChildren<QWidget *>()) {
        // Limited to widgets that show fixed text. One smaller than its minimum hint would cut
        // that text off, for instance with a wider font.
        if (qobject_cast<QLabel *>(text) || qobject_cast<QAbstractButton *>(text) || qobject_cast<QGroupBox *>(text))
            QVERIFY2(text->width() >= text->minimumSizeHint().width()
                         && text->height() >= text->minimumSizeHint().height(),
                     qPrintable(text->objectName()));
    }
    QVERIFY(w.dialog->isModal());
    const Qt::WindowFlags flags = w.dialog->windowFlags();
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The contacts sit in the group box of that name; the text is the only multi-line box.
    auto *box = qobject_cast<QGroupBox *>(w.dialog->lbxUserList->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), u"대화 상대"_s);
    // Comparing the lists proves two things at once: there is a single multi-line box, and it is
    // SendText. The cast makes the element types match.
    QCOMPARE(w.dialog->findChildren<QPlainTextEdit *>(),
             QList<QPlainTextEdit *>{static_cast<QPlainTextEdit *>(w.dialog->SendText)});
    // The hours 0 to 23 sit at the index of the same number, so tests can choose an hour by index.
    QCOMPARE(w.dialog->SendTime->count(), 24);
    QCOMPARE(w.dialog->SendTime->itemText(23), u"23"_s);
    // The sender's number matters only for typed recipients, so the box stays disabled until one
    // is added.
    QVERIFY(!w.dialog->edSendPhone->isEnabled());
}

void TestGroupSend::activationProposesTheTime_data()
{
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::newRow("ten minutes on") << QTime(14, 3) << u"14"_s << u"13"_s;
    // 55 + 10 would be 65. The minute stops at 59 and the hour stays 23, so the proposal never
    // crosses into the next hour or day.
    QTest::newRow("capped, hour not advanced") << QTime(23, 55) << u"23"_s << u"59"_s;
    // 49 + 10 is exactly 59, the largest sum that still fits in the hour.
    QTest::newRow("just capped") << QTime(0, 49) << u"0"_s << u"59"_s;
    QTest::newRow("midnight") << QTime(0, 0) << u"0"_s << u"10"_s;
}

void TestGroupSend::activationProposesTheTime()
{
    QFETCH(QTime, clock);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    // With the last day of the year, a carry from 23:55 into the next day would show up as a date
    // in 2028.
    Window w(5, true, QDateTime(QDate(2027, 12, 31), clock));
    QCOMPARE(w.dialog->SendDate->date(), QDate(2027, 12, 31));
    QCOMPARE(w.dialog->SendTime->currentText(), hour);
    QCOMPARE(w.dialog->SendMin->text(), minute);
    QVERIFY(w.dialog->SendRes->isChecked());
    // All five contacts are selected after the activation, ready to be moved with one click.
    QCOMPARE(w.dialog->lbxUserList->selectedItems().size(), 5);
}

// Proposed once: the user's choices survive the window's own message boxes
// and any later activation.
void TestGroupSend::choicesSurviveActivation()
{
    // Sets choices that differ from the proposal, causes activations in two ways, by a message box
    // and by another window, and checks that nothing was proposed again.
    Window w;
    w.dialog->SendDate->setDate(QDate(2026, 4, 1));
    w.dialog->SendTime->setCurrentIndex(9);
    w.dialog->SendMin->setMinute(30);
    w.dialog->lbxUserList->clearSelection();
    // Moves the clock so that a second proposal would be visible: it would put 5 May, 20:30 in
    // place of the values set above.
    w.now = QDateTime(QDate(2026, 5, 5), QTime(20, 20));

    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->SendBtn->click(); // "전송 내용을 입력 하십시오"
    // A second window takes the activation away, so that activating the dialog again is a real
    // change and raises the event under test.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.dialog.get()));

    QCOMPARE(w.dialog->SendDate->date(), QDate(2026, 4, 1));
    QCOMPARE(w.dialog->SendTime->currentText(), u"9"_s);
    QCOMPARE(w.dialog->SendMin->text(), u"30"_s);
    QVERIFY(w.dialog->lbxUserList->selectedItems().isEmpty());
    // The second round covers the check mark: a new proposal would tick the reservation again.
    w.immediate();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.dialog.get()));
    QVERIFY(!w.dialog->SendRes->isChecked());
}

void TestGroupSend::reservedBoxesFollowTheCheckMark()
{
    Window w;
    const QList<QWidget *> boxes{w.dialog->SendDate, w.dialog->SendTime, w.dialog->SendMin};
    w.dialog->SendRes->setChecked(false);
    for (QWidget *box : boxes)
        QVERIFY(!box->isEnabled());
    w.dialog->SendRes->setChecked(true);
    for (QWidget *box : boxes)
        QVERIFY(box->isEnabled());
}

void TestGroupSend::numberBoxesTakeDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits") << u"0101234567"_s << u"0101234567"_s;
    // The sign, the letter and the blank are dropped one by one while the digits around them stay:
    // "010-12a3 4" leaves 0101234.
    QTest::newRow("letters and signs dropped") << u"010-12a3 4"_s << u"0101234"_s;
    QTest::newRow("at most 11") << u"010123456789"_s << u"01012345678"_s;
}

void TestGroupSend::numberBoxesTakeDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Window w;
    // The sender's box starts disabled and would take neither focus nor keys.
    w.dialog->edSendPhone->setEnabled(true);
    for (QLineEdit *box : {w.dialog->edPhone, w.dialog->edSendPhone}) {
        box->setFocus();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), kept);
        // Pasted text obeys the same rule, wide digits included.
        box->clear();
        // The added wide zero counts as a digit in Unicode but lies outside '0' to '9'. A filter
        // built on a general digit test would let it in, so the check below compares with the
        // plain range.
        box->insert(typed + u"０"_s);
        // The exact result of a paste is left open; what matters is that it holds at most 11 plain
        // digits.
        QVERIFY(box->text().size() <= 11);
        QVERIFY(std::all_of(box->text().begin(), box->text().end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
        box->clear();
    }
}

void TestGroupSend::typedNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("accepted");
    // The accepted rows start with 010, 016 or 019 and have 10 or 11 digits. The refused ones
    // break one rule each: the prefix, the length, or having any digits at all.
    QTest::newRow("010, 11 digits") << u"01012345678"_s << true;
    QTest::newRow("010, 10 digits") << u"0101234567"_s << true;
    QTest::newRow("019, 10 digits") << u"0191234567"_s << true;
    QTest::newRow("016, 11 digits") << u"01612345678"_s << true;
    QTest::newRow("020") << u"0201234567"_s << false;
    QTest::newRow("012") << u"01212345678"_s << false;
    QTest::newRow("9 digits") << u"010123456"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestGroupSend::typedNumber()
{
    QFETCH(QString, number);
    QFETCH(bool, accepted);
    Window w;
    // One answer serves both outcomes, since a bad number and a missing sender's number each raise
    // exactly one box.
    Dialogs::Script::answer(QMessageBox::Ok);
    w.addTyped(number);
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    if (!accepted) {
        QCOMPARE(shown[0].text, u"핸드폰 번호 오류"_s);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        // The refused number stays in the box for correction, and the recipients and the sender's
        // box remain as they were.
        QCOMPARE(w.dialog->edPhone->text(), number);
        QCOMPARE(w.dialog->lbxSendList->count(), 0);
        QVERIFY(!w.dialog->edSendPhone->isEnabled());
        return;
    }
    // Added all the same, then the sender's number is asked for.
    QCOMPARE(texts(w.dialog->lbxSendList), QStringList{number});
    QCOMPARE(shown[0].text, u"보내는 핸드폰 번호를 입력해 주십시오"_s);
    QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
    // The box is emptied for the next number while the focus moves on to the sender's number,
    // which is now required.
    QCOMPARE(w.dialog->edPhone->text(), QString());
    QVERIFY(w.dialog->edSendPhone->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w.dialog->edSendPhone);
}

void TestGroupSend::typedNumberOnlyOnce()
{
    Window w;
    // This contact stays in the left list. Typing the same digits must still be refused, so the
    // check for duplicates compares texts in both lists.
    w.dialog->addContact(contact("01077776666", "2001")); // a nickname that reads like a number
    w.dialog->edSendPhone->setEnabled(true);
    // With a sender's number in place no box asks for one, so the focus returns to edPhone for the
    // next number.
    w.dialog->edSendPhone->setText(u"01099998888"_s);
    w.addTyped(u"01012345678"_s);
    QCOMPARE(QApplication::focusWidget(), w.dialog->edPhone);
    w.addTyped(u"01012345678"_s);
    w.addTyped(u"01077776666"_s);
    QCOMPARE(texts(w.dialog->lbxSendList), QStringList{u"01012345678"_s});
    // A duplicate is turned down without a box; the sign for the user is that the number stays in
    // edPhone.
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(w.dialog->edPhone->text(), u"01077776666"_s);
}

void TestGroupSend::counter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("latin") << u"abc"_s << u" 77자 남음"_s;
    // The limit is counted in code page 949 bytes, though the label speaks of characters: two
    // syllables take 4, and 80 - 4 is 76.
    QTest::newRow("hangul takes two bytes") << u"가나"_s << u" 76자 남음"_s;
    // 1 + 2 + 1 bytes, although the text has three characters.
    QTest::newRow("line break takes two bytes") << u"a\nb"_s << u" 76자 남음"_s;
    QTest::newRow("full") << QString(80, u'x') << u" 0자 남음"_s;
    // The limit holds for typing only. A text placed by a page is taken whole, and the counter
    // shows by how much it is over.
    QTest::newRow("placed by a page, not cut") << QString(90, u'x') << u" -10자 남음"_s;
    QTest::newRow("emptied") << QString() << u" 80자 남음"_s;
}

void TestGroupSend::counter()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Window w;
    QCOMPARE(w.dialog->SendLeft->text(), u"80자 남음"_s);
    // Placed first so that each row is a real change. In the "emptied" row, replacing nothing with
    // nothing would leave the initial counter text standing.
    w.dialog->replaceText(u"start"_s);
    w.dialog->replaceText(text);
    QCOMPARE(w.dialog->SendText->toPlainText(), text);
    QCOMPARE(w.dialog->SendLeft->text(), shown);
    QCOMPARE(w.dialog->SendText->textCursor().position(), text.size()); // typing goes on after it
}

void TestGroupSend::typingStopsAtTheLimit()
{
    Window w;
    w.dialog->SendText->setFocus();
    typeText(w.dialog->SendText, QString(39, u'가'));
    typeText(w.dialog->SendText, u"a가b"_s); // 78 + 1; the syllable would pass 80
    // The refused syllable does not end the input: 78 + 1 leaves one byte, which the b then fills,
    // and the note about the refusal is gone from the counter.
    QCOMPARE(w.dialog->SendText->toPlainText(), QString(39, u'가') + u"ab"_s);
    QCOMPARE(w.dialog->SendLeft->text(), u" 0자 남음"_s);
    // Frees one byte, so the next refusal can only come from the code page and not from the limit.
    QTest::keyClick(w.dialog->SendText, Qt::Key_Backspace);
    typeText(w.dialog->SendText, u"é"_s); // not in the code page
    QCOMPARE(w.dialog->SendText->toPlainText(), QString(39, u'가') + u"a"_s);
    QCOMPARE(w.dialog->SendLeft->text(), u" 1자 남음 'é'(U+00E9) 글자는 보낼 수 없어 넣지 않았습니다."_s);

    // A longer text placed by a page can be shortened, not lengthened.
    w.dialog->replaceText(QString(90, u'x'));
    w.dialog->SendText->moveCursor(QTextCursor::End);
    // 90 becomes 89, which is still over the limit, so the y that follows is refused and the
    // counter stays at -9.
    QTest::keyClick(w.dialog->SendText, Qt::Key_Backspace);
    typeText(w.dialog->SendText, u"y"_s);
    QCOMPARE(w.dialog->SendText->toPlainText(), QString(89, u'x'));
    QCOMPARE(w.dialog->SendLeft->text(),
             u" -9자 남음 'y'은(는) 80자를 넘어 넣지 못했습니다. 내용을 줄인 뒤 다시 쓰십시오."_s);
}

// The syllable composing at the limit is counted and refused with a word;
// one composing when the send is pressed goes out with the text.
void TestGroupSend::composingText()
{
    Window w;
    w.moveFirst(1);
    w.immediate();
    w.dialog->SendText->setFocus();
    InputMethodPlayer ime;
    // 39 syllables and one letter take 79 bytes. Composing 나 raises that to 81, shown as -1; the
    // refused commit brings it back to 79, so 1 is left.
    w.dialog->replaceText(QString(39, u'가') + u"a"_s);
    w.dialog->SendText->moveCursor(QTextCursor::End);
    ime.compose(u"나"_s);
    QCOMPARE(w.dialog->SendLeft->text(), u" -1자 남음"_s);
    ime.commit(u"나"_s);
    QCOMPARE(w.dialog->SendText->toPlainText(), QString(39, u'가') + u"a"_s);
    QCOMPARE(w.dialog->SendLeft->text(),
             u" 1자 남음 '나'은(는) 80자를 넘어 넣지 못했습니다. 내용을 줄인 뒤 다시 쓰십시오."_s);

    w.dialog->replaceText(QString());
    // Commits 한 and leaves 글 composing. Both count, 2 + 2 bytes, so 76 are left before the second
    // one is committed.
    ime.commit(u"한"_s, u"글"_s);
    QCOMPARE(w.dialog->SendLeft->text(), u" 76자 남음"_s);
    Dialogs::Script::answer(QMessageBox::Yes);
    // A real mouse press instead of click(), because click() sends no mouse events and so would
    // not act on the composing syllable as a user's press does.
    QTest::mouseClick(w.dialog->SendBtn, Qt::LeftButton);
    QVERIFY(w.nextLineIs("PS:0,1001:\xC7\xD1\xB1\xDB")); // 한글
}

void TestGroupSend::moveButtonsKeepOrderAndKinds()
{
    Window w(4);
    // Rows 1 and 3 are B and D. Both lists have to keep the order of the rows, with no regard to
    // the order of selection.
    w.select(w.dialog->lbxUserList, {1, 3});
    w.dialog->Button1->click();
    QCOMPARE(texts(w.dialog->lbxUserList), (QStringList{u"A"_s, u"C"_s}));
    QCOMPARE(texts(w.dialog->lbxSendList), (QStringList{u"B"_s, u"D"_s}));

    w.dialog->edSendPhone->setEnabled(true);
    w.dialog->edSendPhone->setText(u"01099998888"_s);
    w.addTyped(u"01012345678"_s);
    // The recipients are now B, D and the typed number, so this takes back the first and the last.
    // They go to the end of the contacts, after A and C.
    w.select(w.dialog->lbxSendList, {0, 2});
    w.dialog->Button2->click();
    QCOMPARE(texts(w.dialog->lbxUserList), (QStringList{u"A"_s, u"C"_s, u"B"_s, u"01012345678"_s}));
    QCOMPARE(texts(w.dialog->lbxSendList), QStringList{u"D"_s});

    // Moved back and forth, the typed number counts as a contact: sender "0".
    w.select(w.dialog->lbxUserList, {3});
    w.dialog->Button1->click();
    // A typed number without a sender's number would be refused here, so a successful send proves
    // that the number has become an ordinary contact. D, left on the right, comes before it in the
    // line.
    w.dialog->edSendPhone->clear();
    w.immediate();
    w.dialog->replaceText(u"t"_s);
    w.send();
    QVERIFY(w.nextLineIs("PS:0,1004,01012345678:t"));
}

void TestGroupSend::immediateSend_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QByteArray>("line");
    // The line is the command, the sender or 0, the recipients' keys, a colon and the text.
    QTest::newRow("one") << 1 << QStringList() << u"hi"_s << u"A"_s << QByteArray("PS:0,1001:hi");
    QTest::newRow("three") << 3 << QStringList() << u"hi"_s << u"A,B,C"_s << QByteArray("PS:0,1001,1002,1003:hi");
    // Up to three names are listed in full. From four on the question gives the last name and the
    // total, which includes that person.
    QTest::newRow("four") << 4 << QStringList() << u"hi"_s << u"D 외4명"_s << QByteArray("PS:0,1001,1002,1003,1004:hi");
    QTest::newRow("five") << 5 << QStringList() << u"hi"_s << u"E 외5명"_s
                          << QByteArray("PS:0,1001,1002,1003,1004,1005:hi");
    // Two contacts and two typed numbers make four. A typed recipient puts the sender's number
    // where the other rows have 0.
    QTest::newRow("typed numbers count") << 2 << QStringList{u"0101234567"_s, u"01912345678"_s} << u"hi"_s
                                         << u"01912345678 외4명"_s
                                         << QByteArray("PS:01099998888,1001,1002,0101234567,01912345678:hi");
    // A command is a single line, so a break inside the text travels as "{}".
    QTest::newRow("line break") << 1 << QStringList() << u"a\nb"_s << u"A"_s << QByteArray("PS:0,1001:a{}b");
    QTest::newRow("blanks kept") << 1 << QStringList() << u" a b "_s << u"A"_s << QByteArray("PS:0,1001: a b ");
    // The text is the last field, so colons, commas and slashes in it go out unescaped.
    QTest::newRow("separators as typed") << 1 << QStringList() << u"x:y,z/"_s << u"A"_s
                                         << QByteArray("PS:0,1001:x:y,z/");
    QTest::newRow("code page 949") << 1 << QStringList() << u"안녕"_s << u"A"_s
                                   << QByteArray("PS:0,1001:\xbe\xc8\xb3\xe7");
}

void TestGroupSend::immediateSend()
{
    QFETCH(int, contacts);
    QFETCH(QStringList, typed);
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QFETCH(QByteArray, line);
    Window w;
    w.moveFirst(contacts);
    w.dialog->edSendPhone->setEnabled(true);
    // Filled in for all rows, so the rows without typed numbers show that the sender's number is
    // then left out in favour of 0.
    w.dialog->edSendPhone->setText(u"01099998888"_s);
    for (const QString &number : typed)
        w.addTyped(number);
    w.immediate();
    w.dialog->replaceText(text);
    w.send();
    QVERIFY(w.nextLineIs(line));
    QCOMPARE(w.connection.CmdType, QByteArray("PS"));
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, u"즉시 전송을 시작 하시겠습니까?\n\n받는 사람 : "_s + summary + u"\n"_s);
    QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // A successful send closes the window as accepted, without waiting for the server's
    // acknowledgement.
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->result(), int(QDialog::Accepted));
}

void TestGroupSend::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("contacts");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::newRow("no text") << QString() << 1 << QString() << QString() << u"전송 내용을 입력 하십시오"_s;
    QTest::newRow("blanks only") << u" \n\t "_s << 1 << QString() << QString() << u"전송 내용을 입력 하십시오"_s;
    QTest::newRow("no recipients") << u"hi"_s << 0 << QString() << QString() << u"받을 사람을 추가 하십시오."_s;
    // One typed number among the contacts is enough to demand a sender's number.
    QTest::newRow("typed number, no sender")
        << u"hi"_s << 1 << u"01012345678"_s << QString() << u"보내는 사람 핸드폰 번호 오류"_s;
    // The sender's number follows the same mobile prefix rule as a typed recipient, so 020 is
    // refused.
    QTest::newRow("typed number, sender not mobile")
        << u"hi"_s << 0 << u"01012345678"_s << u"0201234567"_s << u"보내는 사람 핸드폰 번호 오류"_s;
}

void TestGroupSend::refusals()
{
    QFETCH(QString, text);
    QFETCH(int, contacts);
    QFETCH(QString, typed);
    QFETCH(QString, sender);
    QFETCH(QString, message);
    Window w;
    w.moveFirst(contacts);
    w.dialog->edSendPhone->setEnabled(true);
    w.dialog->edSendPhone->setText(sender);
    if (!typed.isEmpty()) {
        // Adding a typed number may ask for the sender's number; the answer covers that box.
        Dialogs::Script::answer(QMessageBox::Ok);
        w.addTyped(typed);
    }
    // Drops the box from the setup and an answer it may not have used, so that exactly one box is
    // counted after the click.
    Dialogs::Script::clear();
    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->replaceText(text);
    w.dialog->SendBtn->click();
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
    QVERIFY(w.dialog->isVisible());
    // The pending command type is still empty, so a refusal comes before the window has started a
    // send.
    QCOMPARE(w.connection.CmdType, QByteArray());
    QVERIFY(w.nothingWritten());
}

void TestGroupSend::costInTheQuestion_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QString>("head"); // the question up to the summary, which is always A or D 외4명 here
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QByteArray>("line");
    const QString now = u"즉시 전송을 시작 하시겠습니까?\n\n받는 사람 : "_s;
    // The date is formatted with the system locale, as the window does it, so the test does not
    // depend on the machine's settings. 14:13 is the proposal for the 14:03 clock.
    const QString later = u"예약 전송을 시작 하시겠습니까?\n\n예약 시간 : "_s
                          + QLocale::system().toString(afternoon.date(), QLocale::ShortFormat)
                          + u" 14:13\n받는 사람 : "_s;
    QTest::newRow("one of many") << 1 << false << 150 << false << now + u"A"_s
                                 << u"1명에게 보냅니다. 충전건수 150건 중 1건이 차감됩니다."_s
                                 << QByteArray("PS:0,1001:hi");
    // Four recipients against a count of four: being exactly covered is enough.
    QTest::newRow("exactly covered") << 4 << false << 4 << false << now + u"D 외4명"_s
                                     << u"4명에게 보냅니다. 충전건수 4건 중 4건이 차감됩니다."_s
                                     << QByteArray("PS:0,1001,1002,1003,1004:hi");
    // Three contacts and one typed number cost 4 of the 5; a typed recipient costs the same as a
    // contact.
    QTest::newRow("typed numbers cost too") << 3 << true << 5 << false << now + u"01012345678 외4명"_s
                                            << u"4명에게 보냅니다. 충전건수 5건 중 4건이 차감됩니다."_s
                                            << QByteArray("PS:01099998888,1001,1002,1003,01012345678:hi");
    QTest::newRow("reserved") << 1 << false << 20 << true << later + u"A"_s
                              << u"1명에게 보냅니다. 충전건수 20건 중 1건이 차감됩니다."_s
                              << QByteArray("PP:0,1001:2026,3,7,14,13:hi");
}

void TestGroupSend::costInTheQuestion()
{
    QFETCH(int, contacts);
    QFETCH(bool, typed);
    QFETCH(qint32, count);
    QFETCH(bool, reserved);
    QFETCH(QString, head);
    QFETCH(QString, cost);
    QFETCH(QByteArray, line);
    Window w;
    w.reportCount(count);
    w.moveFirst(contacts);
    w.dialog->edSendPhone->setEnabled(true);
    // With a sender's number in place, adding the typed number raises no box and the question
    // stays the only one.
    w.dialog->edSendPhone->setText(u"01099998888"_s);
    if (typed)
        w.addTyped(u"01012345678"_s);
    if (!reserved)
        w.immediate();
    w.dialog->replaceText(u"hi"_s);
    w.send();
    QVERIFY(w.nextLineIs(line));
    // One question that names both what is sent and what it costs.
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, head + u"\n\n"_s + cost + u"\n"_s);
    QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(w.connection.CashCount, count); // the server charges and reports again
}

void TestGroupSend::countThatCannotCoverRefuses_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QByteArray>("line"); // once the count covers it
    // Three recipients against a count of 2: the smallest shortfall, tried for both an immediate
    // and a reserved send.
    QTest::newRow("one short") << 3 << 2 << false << QByteArray("PS:0,1001,1002,1003:hi");
    QTest::newRow("reserved, one short") << 3 << 2 << true << QByteArray("PP:0,1001,1002,1003:2026,3,7,14,13:hi");
    QTest::newRow("none left") << 1 << 0 << false << QByteArray("PS:0,1001:hi");
    // A count below zero is refused as well, and the message names it as it is.
    QTest::newRow("below zero") << 1 << -4 << false << QByteArray("PS:0,1001:hi");
}

void TestGroupSend::countThatCannotCoverRefuses()
{
    QFETCH(int, contacts);
    QFETCH(qint32, count);
    QFETCH(bool, reserved);
    QFETCH(QByteArray, line);
    Window w;
    w.reportCount(count);
    w.moveFirst(contacts);
    if (!reserved)
        w.immediate();
    w.dialog->replaceText(u"hi"_s);
    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->SendBtn->click();
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1); // no question: refused before it
    // The first arg fills both places marked %1, since recipients and cost are the same number;
    // the second fills %2.
    QCOMPARE(shown[0].text, u"충전건수가 부족합니다. %1명에게 보내려면 %1건이 필요하지만 남은 충전건수는 %2건입니다. "
                            u"이 창을 닫고 파일 → 충전하기에서 충전한 뒤 다시 보내십시오."_s.arg(contacts)
                                .arg(count));
    QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
    QVERIFY(w.dialog->isVisible());
    // Text and recipients are kept, so the user can send again after a recharge without entering
    // anything.
    QCOMPARE(w.dialog->SendText->toPlainText(), u"hi"_s);
    QCOMPARE(w.dialog->lbxSendList->count(), contacts);
    QCOMPARE(w.connection.CmdType, QByteArray());
    QVERIFY(w.nothingWritten());

    // A recharge reported while the window is open lets the same send go.
    w.reportCount(contacts);
    // Ends with the same line the refused attempt would have sent; a count equal to the recipients
    // is enough.
    w.send();
    QVERIFY(w.nextLineIs(line));
}

void TestGroupSend::countNotYetReported()
{
    // Signed in, but no "RV:" yet: a count left from an earlier session is
    // neither named nor used to refuse.
    Window w;
    // Only the number is set, not the mark that it was reported. If the window used it, the 0
    // would refuse this send to two recipients.
    w.connection.CashCount = 0;
    w.moveFirst(2);
    w.immediate();
    w.dialog->replaceText(u"hi"_s);
    w.send();
    QVERIFY(w.nextLineIs("PS:0,1001,1002:hi"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages()[0].text, u"즉시 전송을 시작 하시겠습니까?\n\n받는 사람 : A,B\n"_s);
}

void TestGroupSend::costAsTheBoxShowsIt()
{
    Window w;
    w.reportCount(150);
    w.moveFirst(4);
    w.immediate();
    w.dialog->replaceText(u"회의는 3시로 옮겨졌습니다"_s);
    // The box's buttons as the client shows them.
    Translations::installKorean({u"qtbase"_s});
    // Nothing scripted: the real box runs, on top of the window that is itself modal.
    QString text;
    bool saved = false;
    // With nothing scripted, the click below does not return while the box is open. The timer
    // fires inside the box's own event loop, and as a child of the dialog it goes away with it.
    auto *poll = new QTimer(w.dialog.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        // Until the box opens, the active modal widget is the group-send window; the cast then
        // gives null and the next tick tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        text = box->text();
        saved = saveScreenshot(*box, u"group-send-cost"_s);
        // Ends the box's event loop, so the click on SendBtn returns and the checks after it can
        // run.
        box->button(QMessageBox::Yes)->click();
    });
    poll->start(5);
    w.dialog->SendBtn->click();
    QCOMPARE(text, u"즉시 전송을 시작 하시겠습니까?\n\n받는 사람 : D 외4명\n\n"
                   u"4명에게 보냅니다. 충전건수 150건 중 4건이 차감됩니다.\n"_s);
    QVERIFY(saved);
    QVERIFY(w.nextLineIs("PS:0,1001,1002,1003,1004:\xc8\xb8\xc0\xc7\xb4\xc2 3\xbd\xc3\xb7\xce "
                         "\xbf\xc5\xb0\xdc\xc1\xb3\xbd\xc0\xb4\xcf\xb4\xd9"));
}

void TestGroupSend::reservedSend_data()
{
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<QString>("minuteTyped"); // empty: as proposed
    QTest::addColumn<int>("arrowSteps");
    QTest::addColumn<QString>("shownTime");
    QTest::addColumn<QByteArray>("line");
    const QDateTime late(QDate(2026, 3, 7), QTime(23, 55));
    const QDateTime early(QDate(2026, 11, 25), QTime(9, 1));
    // 55 + 10 is capped at 59 and the hour stays 23.
    QTest::newRow("proposed, capped") << late << QString() << 0 << u"23:59"_s
                                      << QByteArray("PP:0,1001,1002:2026,3,7,23,59:hello");
    QTest::newRow("proposed, ten on") << early << QString() << 0 << u"9:11"_s
                                      << QByteArray("PP:0,1001,1002:2026,11,25,9,11:hello");
    // The minute goes out as the box shows it and not as a number, so a typed 05 stays 05 in both
    // the question and the line.
    QTest::newRow("typed with a leading zero")
        << early << u"05"_s << 0 << u"9:05"_s << QByteArray("PP:0,1001,1002:2026,11,25,9,05:hello");
    // A step with the arrows writes the number anew without a leading zero: 04 plus one step
    // becomes 5, and the line ends in 9,5.
    QTest::newRow("arrows show the number")
        << early << u"04"_s << 1 << u"9:5"_s << QByteArray("PP:0,1001,1002:2026,11,25,9,5:hello");
}

void TestGroupSend::reservedSend()
{
    QFETCH(QDateTime, clock);
    QFETCH(QString, minuteTyped);
    QFETCH(int, arrowSteps);
    QFETCH(QString, shownTime);
    QFETCH(QByteArray, line);
    Window w(5, true, clock);
    w.moveFirst(2);
    if (!minuteTyped.isEmpty()) {
        w.dialog->SendMin->setFocus();
        // Selects the proposed minute so that the typed digits replace it instead of being added
        // to it.
        w.dialog->SendMin->selectAll();
        QTest::keyClicks(w.dialog->SendMin, minuteTyped);
    }
    if (arrowSteps != 0)
        w.dialog->SendMin->stepBy(arrowSteps);
    // The box loses the focus before the send.
    w.dialog->SendText->setFocus();
    w.dialog->replaceText(u"hello"_s);
    w.send();
    QVERIFY(w.nextLineIs(line));
    QCOMPARE(w.connection.CmdType, QByteArray("PP"));
    const QString date = QLocale::system().toString(clock.date(), QLocale::ShortFormat);
    QCOMPARE(shownMessages().last().text, u"예약 전송을 시작 하시겠습니까?\n\n예약 시간 : "_s + date + u" "_s
                                              + shownTime + u"\n받는 사람 : A,B\n"_s);
}

void TestGroupSend::answeringNoThenSendingAgain()
{
    Window w;
    w.moveFirst(1);
    w.dialog->replaceText(u"again"_s);
    // No ends the send before anything is written, and the window stays open.
    w.send(QMessageBox::No);
    QVERIFY(w.dialog->isVisible());
    QCOMPARE(w.connection.CmdType, QByteArray("PP")); // kept after No
    QVERIFY(w.nothingWritten());

    // Everything as it was: the question again, then the same line.
    w.send();
    // The reservation, the recipients and the minute have to survive the No, or this line or the
    // repeated question would differ.
    QVERIFY(w.nextLineIs("PP:0,1001:2026,3,7,14,13:again"));
    QCOMPARE(shownMessages().size(), 2);
    QCOMPARE(shownMessages()[0].text, shownMessages()[1].text);
}

void TestGroupSend::notSentKeepsTheWindow_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("writesFail");
    // In this row the send function would still write, so an untouched server shows that the
    // window itself checks the sign-in.
    QTest::newRow("signed out") << false << false;
    QTest::newRow("the write fails") << true << true;
}

void TestGroupSend::notSentKeepsTheWindow()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, writesFail);
    Window w(5, signedIn);
    w.writesFail = writesFail;
    w.moveFirst(2);
    w.dialog->replaceText(u"hi"_s);
    // The answers are used in order: Yes to the question, then Ok to the message that nothing was
    // sent.
    Dialogs::Script::answer(QMessageBox::Yes);
    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->SendBtn->click();
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 2); // the question, then the word that nothing went
    QCOMPARE(shown[1].text, u"연결이 끊어져 전송하지 못했습니다. 다시 로그인한 뒤 전송하십시오."_s);
    QCOMPARE(shown[1].icon, Dialogs::Icon::Critical);
    QVERIFY(w.dialog->isVisible());
    QCOMPARE(w.dialog->SendText->toPlainText(), u"hi"_s);
    // Recipients are still in the right-hand list, so the user can repeat the send after signing
    // in again.
    QCOMPARE(texts(w.dialog->lbxSendList), (QStringList{u"A"_s, u"B"_s}));
    w.writesFail = false;
    QVERIFY(w.nothingWritten());
}

void TestGroupSend::reservedMinute()
{
    Window w;
    w.moveFirst(1);
    w.dialog->replaceText(u"m"_s);
    // Two digits go in as typed, even above 59; leaving the box makes it 59.
    w.dialog->SendMin->setFocus();
    w.dialog->SendMin->selectAll();
    QTest::keyClicks(w.dialog->SendMin, u"75"_s);
    // The box does not correct while the user types; 75 stands until the focus leaves it.
    QCOMPARE(w.dialog->SendMin->text(), u"75"_s);
    w.dialog->SendText->setFocus();
    QCOMPARE(w.dialog->SendMin->text(), u"59"_s);

    // Sent while still in the box (a mnemonic moves no focus): corrected all the same.
    w.dialog->SendMin->setFocus();
    w.dialog->SendMin->selectAll();
    // Here the focus never leaves the box, so the send itself has to turn 88 into 59 before it
    // builds the question and the line.
    QTest::keyClicks(w.dialog->SendMin, u"88"_s);
    w.send();
    QVERIFY(w.nextLineIs("PP:0,1001:2026,3,7,14,59:m"));
}

void TestGroupSend::emptyMinuteRefused()
{
    Window w;
    w.moveFirst(1);
    w.dialog->replaceText(u"m"_s);
    w.dialog->SendMin->setFocus();
    w.dialog->SendMin->selectAll();
    // Deletes the selected minute. An empty box has no number to cap, so it is refused with a
    // message of its own.
    QTest::keyClick(w.dialog->SendMin, Qt::Key_Delete);
    QCOMPARE(w.dialog->SendMin->text(), QString());
    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->SendBtn->click();
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, u"예약 시간의 분을 입력 하십시오."_s);
    QVERIFY(w.dialog->isVisible());
    // Stops before the question: the refusal is the one box shown, and nothing has gone to the
    // server.
    QVERIFY(w.nothingWritten());
}

void TestGroupSend::lineLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sent");
    // "PS:0,1001:" takes 10 of the 16384 bytes a line may have.
    QTest::newRow("exactly the limit") << QString(16374, u'x') << true;
    // 10 + 16375 is 16385, one more than a line may have.
    QTest::newRow("one byte over") << QString(16375, u'x') << false;
    // The limit counts bytes: 9000 syllables take 18000 in code page 949, though as characters
    // they would fit.
    QTest::newRow("9000 Hangul syllables") << QString(9000, u'가') << false;
}

void TestGroupSend::lineLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, sent);
    Window w;
    w.moveFirst(1);
    w.immediate();
    w.dialog->replaceText(text); // handed over by a page: not cut
    if (sent) {
        w.send();
        // The row that is sent holds only the letter x, so Latin-1 gives the same bytes as the
        // code page.
        QVERIFY(w.nextLineIs("PS:0,1001:" + text.toLatin1()));
        return;
    }
    Dialogs::Script::answer(QMessageBox::Ok);
    w.dialog->SendBtn->click();
    const QList<Dialogs::Shown> shown = shownMessages();
    QCOMPARE(shown.size(), 1); // no question: refused before it
    QCOMPARE(shown[0].text, u"받는 사람이 너무 많거나 내용이 너무 길어 보낼 수 없습니다. 받는 사람을 나누거나 "
                            u"내용을 줄인 뒤 다시 보내십시오."_s);
    QVERIFY(w.dialog->isVisible());
    QCOMPARE(w.dialog->SendText->toPlainText(), text);
    // The length is checked before a command type is set, so no acknowledgement is awaited for a
    // line that was refused.
    QCOMPARE(w.connection.CmdType, QByteArray());
    QVERIFY(w.nothingWritten());
}

void TestGroupSend::openedFromTheMainWindow()
{
    // Follows one send from the main window to the acknowledgement: signing in, opening the window
    // through the menu action, taking the text from a page, sending, and the server's reply.
    ScriptedServer server;
    InstallationSettings installation;
    installation.messagingPort = server.port();
    TMainForm form({u"/noau"_s}, installation);
    form.show();
    form.settings().Userid = "user01";
    form.settings().Password = "secret";
    form.signIn().autoLogin();
    // The contacts arrive as Kim in group 7, Lee in 0 and Park in 3, so the order of arrival
    // differs from the tree order checked below.
    server.accept()
        .answerSignIn("LO:user01,secret", "GR:3,Family/7,Work",
                      "AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0/3,Park,01600000000,,ef56,0")
        .sendLine("RV:150");
    QVERIFY2(server.waitDone(), qPrintable(server.error()));
    // The server having written its lines does not mean the client has handled them, so the action
    // and the count are polled while events are processed.
    QTRY_VERIFY(named<QAction>(form, "actGroupSend")->isEnabled());
    QTRY_COMPARE(form.connection()->CashCount, 150);

    QStringList listed;
    // Filled inside the callback and checked after it: a failed check in there only leaves the
    // callback, and these initial values then make the test fail outside.
    bool active = false;
    // Registered before the action is triggered, because trigger() returns only once the modal
    // window has closed.
    whenModal([&](QWidget *modal) {
        // Whatever fails below, the modal run must end.
        const auto closeDialog = qScopeGuard([modal] { modal->close(); });
        auto *dialog = qobject_cast<TGroupSend *>(modal);
        QVERIFY(dialog);
        // The activation selects every contact. The window can count as
        // active before its activation event has been handled, so wait for
        // what the activation does rather than for the window's state.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(dialog->lbxUserList->selectedItems().size(), 3);
        // GroupSend points to the window only while it is open; after the modal run the pointer is
        // null again.
        active = form.groupSend().ActiveGroupSend == dialog;
        listed = texts(dialog->lbxUserList);
        dialog->Button1->click();
        dialog->SendRes->setChecked(false);
        form.WebTextMessage(0, "0:hi"); // as a page or an outside program hands it over
        Dialogs::Script::answer(QMessageBox::Yes);
        dialog->SendBtn->click();
    });
    named<QAction>(form, "actGroupSend")->trigger();
    // The count the server reported at sign-in is the one the question names.
    QVERIFY(!shownMessages().isEmpty());
    // Compares only the end of the question, which carries the cost; its opening depends on the
    // summary tested elsewhere.
    QVERIFY2(shownMessages().first().text.endsWith(u"3명에게 보냅니다. 충전건수 150건 중 3건이 차감됩니다.\n"_s),
             qPrintable(shownMessages().first().text));
    QVERIFY(active);
    QCOMPARE(listed, (QStringList{u"Park"_s, u"Kim"_s, u"Lee"_s})); // tree order: Family, Work, root
    QCOMPARE(form.groupSend().ActiveGroupSend, nullptr);

    // The acknowledgement box appears while waitDone below processes events, so its answer has to
    // be queued first.
    Dialogs::Script::answer(QMessageBox::Ok);
    // The keys follow the list order Park, Kim, Lee. After the server's reply the client has to
    // confirm with "RC:".
    server.expectLine("PS:0,ef56,ab12,cd34:hi").sendLine("R:ak").expectLine("RC:");
    // On failure, what the window said tells why no line came.
    QVERIFY2(server.waitDone(), qPrintable(server.error() + u"; last message: "_s
                                           + (shownMessages().isEmpty() ? u"none"_s : shownMessages().last().text)));
    QCOMPARE(shownMessages().last().text, u"즉시 전송이 성공적으로 이뤄 졌습니다."_s);
    form.connection()->Disconnect();
}

void TestGroupSend::acknowledgement_data()
{
    QTest::addColumn<QByteArray>("cmdType");
    QTest::addColumn<QString>("text");
    QTest::newRow("immediate") << QByteArray("PS") << u"즉시 전송이 성공적으로 이뤄 졌습니다."_s;
    QTest::newRow("reserved") << QByteArray("PP") << u"예약 전송이 성공적으로 이뤄 졌습니다."_s;
}

void TestGroupSend::acknowledgement()
{
    QFETCH(QByteArray, cmdType);
    QFETCH(QString, text);
    Window w;
    // The tree is built on this mutex, which is declared first so that it outlives the tree.
    std::mutex lock;
    ContactTree tree(lock);
    GroupSend groupSend(w.connection, tree, nullptr, {});

    // No send is pending and "LO" is not a group-send type, so the call declines it: false, no
    // line and no box.
    QVERIFY(!groupSend.ConnectionLogin_Ok("LO"));
    QVERIFY(w.nothingWritten());
    QVERIFY(shownMessages().isEmpty());

    // Each acknowledgement is read against the same pending type, which stays.
    w.connection.CmdType = cmdType;
    // Two boxes follow, one for each acknowledgement, so two answers are queued.
    Dialogs::Script::answer(QMessageBox::Ok);
    Dialogs::Script::answer(QMessageBox::Ok);
    QVERIFY(groupSend.ConnectionLogin_Ok(cmdType));
    QVERIFY(groupSend.ConnectionLogin_Ok(cmdType));
    // Each acknowledgement writes its own "RC:", so the server has to read two.
    QVERIFY(w.nextLineIs("RC:"));
    QVERIFY(w.nextLineIs("RC:"));
    QCOMPARE(shownMessages().size(), 2);
    QCOMPARE(shownMessages().last().text, text);
    QCOMPARE(shownMessages().last().icon, Dialogs::Icon::Information);
    QCOMPARE(w.connection.CmdType, cmdType);
}

void TestGroupSend::pageButtonsReachTheirHooks()
{
    // Never connected: opening the window and using its page buttons needs no server.
    TBRV connection(nullptr);
    std::mutex lock;
    ContactTree tree(lock);
    QStringList opened;
    GroupSend::Services services;
    // Built while both hooks are still empty. They are filled in afterwards, so the expected two
    // entries also require that this object does not see the later change.
    GroupSend withoutHooks(connection, tree, nullptr, services);
    services.openEmoticons = [&opened](TGroupSend &) { opened.append(u"emoticons"_s); };
    services.openReservedSends = [&opened](TGroupSend &) { opened.append(u"reserved"_s); };
    GroupSend withHooks(connection, tree, nullptr, services);

    for (GroupSend *groupSend : {&withoutHooks, &withHooks}) {
        whenModal([](QWidget *modal) {
            auto *dialog = qobject_cast<TGroupSend *>(modal);
            dialog->Button3->click();
            dialog->ReservedMsg->click();
            // Closes the window; otherwise the modal run started by actGroupSendExecute would not
            // end.
            dialog->Button5->click();
        });
        groupSend->actGroupSendExecute();
        QCOMPARE(groupSend->ActiveGroupSend, nullptr);
    }
    // One entry per hook, in the order of the clicks and from the second object alone. Without
    // hooks the same buttons do nothing.
    QCOMPARE(opened, (QStringList{u"emoticons"_s, u"reserved"_s}));
}

int main(int argc, char **argv)
{
    return clientTestMain<TestGroupSend>(argc, argv);
}
#include "tst_groupsend.moc"
