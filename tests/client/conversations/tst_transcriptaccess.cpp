// What a screen reader gets from a conversation window's transcript, and
// the keys that move between transcript and input. Run on a real X server:
// Qt raises accessibility events only where a platform bridge exists.
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/conversations/TranscriptView.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Cp949TextEdit.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SignedInWindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// What assistive technology was told about the entries, as event type and
// entry index.
struct SeenEvent
{
    QAccessible::Event type;
    int child;
    bool operator==(const SeenEvent &other) const { return type == other.type && child == other.child; }
};

QList<SeenEvent> seenEvents;
const QObject *watchedObject = nullptr;

void recordEvent(QAccessibleEvent *event)
{
    // Only what concerns an entry; Qt reports the view itself on its own.
    if (event->object() == watchedObject && event->child() >= 0)
        seenEvents.append({event->type(), event->child()});
}

// Records the accessibility events of one object while it lives.
struct EventWatch
{
    explicit EventWatch(const QObject *object)
    {
        seenEvents.clear();
        watchedObject = object;
        previous = QAccessible::installUpdateHandler(&recordEvent);
    }
    ~EventWatch()
    {
        QAccessible::installUpdateHandler(previous);
        watchedObject = nullptr;
    }
    QList<SeenEvent> of(QAccessible::Event type) const
    {
        QList<SeenEvent> found;
        for (const SeenEvent &event : std::as_const(seenEvents))
            if (event.type == type)
                found.append(event);
        return found;
    }
    QAccessible::UpdateHandler previous;
};

// Opens Kim's window (port ab12) from the tree, as the user does; the
// arrival notices are kept quiet, the user id is "me".
TSessionForm *open(SignedInWindow &w)
{
    w.form->connection()->Userid = "me";
    w.form->conversations().setArrivalNotices({});
    w.select(u"Kim"_s);
    named<QAction>(*w.form, "actSendText")->trigger();
    return w.form->FindSession("ab12");
}

// Delivers one server line and waits until its handler has run.
bool deliver(SignedInWindow &w, const QByteArray &line)
{
    w.server.sendLine(line);
    return w.done() && QTest::qWaitFor([&] { return w.form->connection()->Msg == line; });
}

} // namespace

class TestTranscriptAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The bridge comes up once it has found the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    // A screen reader sees the transcript as a list with an item per entry,
    // in order, each read as "sender, time: text".
    void transcriptReadEntryByEntry()
    {
        SignedInWindow w;
        TSessionForm *window = open(w);
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->SendText->setPlainText(u"first <b>line</b>\nsecond"_s);
        w.server.expectLine("RC:").expectLine("H:ab12:first <b>line</b>{}second").expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(w.done());
        QVERIFY(deliver(w, "H:ab12:Hello<br>World"));

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->RichView1);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), u"대화 내용"_s);
        QCOMPARE(list->childCount(), 2);
        const QRegularExpression shape(u"^(\\w+), 오[전후] \\d{1,2}:\\d{2}: (.*)$"_s);
        const QStringList senders{u"me"_s, u"Kim"_s};
        const QStringList texts{u"first <b>line</b> second"_s, u"Hello World"_s};
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface *entry = list->child(i);
            QVERIFY(entry && entry->isValid());
            QCOMPARE(entry->role(), QAccessible::ListItem);
            const QRegularExpressionMatch spoken = shape.match(entry->text(QAccessible::Name));
            QVERIFY2(spoken.hasMatch(), qPrintable(entry->text(QAccessible::Name)));
            QCOMPARE(spoken.captured(1), senders[i]);
            QCOMPARE(spoken.captured(2), texts[i]);
            QCOMPARE(entry->parent(), list);
            QCOMPARE(list->indexOfChild(entry), i);
            QCOMPARE(list->child(i), entry); // the same item each time it is asked for
            // Where the entry is on screen: inside the transcript, below the one before.
            const QRect shown(window->RichView1->viewport()->mapToGlobal(QPoint(0, 0)),
                              window->RichView1->viewport()->size());
            QVERIFY(!entry->rect().isEmpty() && shown.contains(entry->rect()));
            if (i > 0)
                QVERIFY(entry->rect().top() >= list->child(i - 1)->rect().bottom());
            QCOMPARE(list->childAt(entry->rect().center().x(), entry->rect().center().y()), entry);
        }
        QVERIFY(!list->child(2));
        // The whole text can still be read with the caret.
        QAccessibleTextInterface *text = list->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), u"me :\nfirst <b>line</b>\nsecond\nKim :\nHello\nWorld"_s);
        text->setCursorPosition(text->characterCount() - 1);
        QCOMPARE(window->RichView1->caretEntry(), 1);
        text->setCursorPosition(1);
        QCOMPARE(window->RichView1->caretEntry(), 0);
        window->RichView1->setFocus();
        window->RichView1->showLatestEntry();
        QVERIFY(saveScreenshot(*window, u"screen-reader-transcript"_s));
    }

    // An entry from another day is read with its date.
    void spokenTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("another day, afternoon")
            << QDateTime(QDate(2020, 3, 5), QTime(15, 4)) << u"Kim, 2020년 3월 5일 오후 3:04: a b"_s;
        QTest::newRow("another day, morning")
            << QDateTime(QDate(2025, 12, 31), QTime(9, 30)) << u"Kim, 2025년 12월 31일 오전 9:30: a b"_s;
        QTest::newRow("today") << QDateTime(QDate::currentDate(), QTime(0, 5)) << u"Kim, 오전 12:05: a b"_s;
        QTest::newRow("no time kept") << QDateTime() << u"Kim: a b"_s;
    }

    void spokenTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, spoken);
        const QList<TranscriptEntry> entries{{u"Kim :"_s, {u"a"_s, u"b"_s}, time}};
        const TranscriptView view(entries);
        QCOMPARE(view.spokenEntry(0), spoken);
    }

    // A new entry is announced only when the user is not looking at the
    // window; every new entry is reported as a new item.
    void newEntryAnnounced_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("announced");
        QTest::newRow("window active") << u"active"_s << false;
        QTest::newRow("another window active") << u"inactive"_s << true;
        QTest::newRow("window closed") << u"closed"_s << true;
    }

    void newEntryAnnounced()
    {
        QFETCH(QString, state);
        QFETCH(bool, announced);
        SignedInWindow w;
        TSessionForm *window = open(w);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(deliver(w, "H:ab12:earlier"));
        QWidget other;
        if (state == u"inactive") {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (state == u"closed") {
            window->actClose->trigger();
        }
        EventWatch watch(window->RichView1);
        QVERIFY(deliver(w, "H:ab12:new"));
        QCOMPARE(watch.of(QAccessible::ObjectCreated), (QList<SeenEvent>{{QAccessible::ObjectCreated, 1}}));
        QCOMPARE(watch.of(QAccessible::ObjectShow),
                 (announced ? QList<SeenEvent>{{QAccessible::ObjectShow, 1}} : QList<SeenEvent>{}));
        // Sending from the window the user is in is never announced.
        if (state == u"active") {
            window->SendText->setPlainText(u"reply"_s);
            w.server.expectLine("RC:").expectLine("H:ab12:reply").expectLine("RC:");
            window->SendBtn->click();
            QVERIFY(w.done());
            QCOMPARE(watch.of(QAccessible::ObjectShow), QList<SeenEvent>{});
            QCOMPARE(watch.of(QAccessible::ObjectCreated).size(), 2);
        }
    }

    // F6 goes between transcript and input; Escape in the input keeps the
    // draft and goes to the newest entry; moving the caret by keyboard
    // makes the entry under it the one a screen reader reads.
    void keyboardBetweenTranscriptAndInput()
    {
        SignedInWindow w;
        TSessionForm *window = open(w);
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(deliver(w, "H:ab12:one"));
        QVERIFY(deliver(w, "H:ab12:two<br>lines"));
        QCOMPARE(QApplication::focusWidget(), window->SendText);
        QTest::keyClicks(window->SendText, u"draft"_s);

        EventWatch watch(window->RichView1);
        QTest::keyClick(window->SendText, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QCOMPARE(window->SendText->toPlainText(), u"draft"_s);
        QCOMPARE(QApplication::focusWidget(), window->RichView1);
        QCOMPARE(window->RichView1->caretEntry(), 1);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->RichView1);
        QCOMPARE(list->focusChild(), list->child(1));
        QVERIFY(list->child(1)->state().focused);
        QVERIFY(!list->child(0)->state().focused);
        QVERIFY(watch.of(QAccessible::Focus).contains(SeenEvent{QAccessible::Focus, 1}));

        seenEvents.clear();
        QTest::keyClick(window->RichView1, Qt::Key_Up); // onto the last line of the first entry
        QCOMPARE(list->focusChild(), list->child(0));
        QCOMPARE(watch.of(QAccessible::Focus), (QList<SeenEvent>{{QAccessible::Focus, 0}}));

        const QList<std::pair<QKeyCombination, QWidget *>> steps{
            {Qt::Key_F6, window->SendText},
            {Qt::Key_F6, window->RichView1},
            {Qt::SHIFT | Qt::Key_F6, window->SendText},
            {Qt::SHIFT | Qt::Key_F6, window->RichView1},
        };
        for (const auto &[keys, expected] : steps) {
            QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        QCOMPARE(window->SendText->toPlainText(), u"draft"_s);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestTranscriptAccess>(argc, argv);
}
#include "tst_transcriptaccess.moc"
