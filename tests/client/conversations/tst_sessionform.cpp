// The conversation windows inside the main window, signed in against a
// scripted server: sending, receiving, the notices, saving and the end of the
// windows with the connection.
#include "client/contacts/ContactTree.h"
#include "client/conversations/ConversationController.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/InputMethodPlayer.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>
#include <QTextLayout>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};

// What the windows raised, seen through the notices seam.
struct Observed
{
    int sounds = 0;
    int stops = 0;
    QStringList announced; // "port|sender|text"
    QList<QByteArray> withdrawn;
    bool quiet = false;          // the desktop's do-not-disturb
    QSet<QByteArray> mutedPorts; // partners the user muted
    // Holds the callback of the latest notice and is replaced by the next one. It is empty until
    // something has been announced, and calling an empty std::function throws, so a test checks it
    // or the announcements first.
    std::function<void()> lastOpened;
};

// A transcript as its paragraphs: "N|" for a name line, "M|" for a message line.
QStringList paragraphs(const QTextBrowser *view)
{
    // Name lines are told by their left margin of 0, not by their wording. That is what lets a
    // test see that a received line reading "me :" is message text: it comes out as "M|me :". An
    // empty document still has one block, so it would give a single "N|"; send() asks isEmpty()
    // first for that reason.
    QStringList result;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const bool name = block.blockFormat().leftMargin() == 0;
        result.append((name ? u"N|"_s : u"M|"_s) + block.text());
    }
    return result;
}

// True when no fragment is a link or an image.
bool onlyPlainFragments(const QTextBrowser *view)
{
    // Looks at the character formats in the document, not at its text, so markup shown literally,
    // such as <b>x</b>, passes. An empty paragraph has no fragments and passes as well.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat() || !format.anchorHref().isEmpty())
                return false;
        }
    }
    return true;
}

// Types text key by key, as a keyboard with an input method would deliver it.
void typeText(QWidget *widget, const QString &text)
{
    // The key code is 0, so the character travels only in the event's text. sendEvent() delivers
    // at once, which lets a test read the counter right after the call. The loop goes by UTF-16
    // units: a character outside the basic plane would arrive as two events.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// True when the window in front is a modal dialog of the given kind.
template <typename Dialog>
bool modalIs()
{
    // With no modal window open activeModalWidget() is null, and qobject_cast of null is null, so
    // the answer is false rather than a crash.
    return qobject_cast<Dialog *>(QApplication::activeModalWidget()) != nullptr;
}

} // namespace

// A test usually signs in, queues the lines the server is to expect or send, acts on the window
// and then calls serverDone(), which fails when the script was not followed. Notices and sounds
// end in the observed member instead of on the desktop, and message boxes are answered from
// Dialogs::Script. failedWrite() is the exception: it drives a ConversationController directly,
// because it has to choose which write fails.
class TestSessionForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TMainForm> form;
    Observed observed;

    // Signed in as "me" with the contacts Junho (1001, group 1) and Sujin (1002, no group).
    bool signIn(int recharge = 5)
    {
        // The server comes first because the form needs its port. Calling this twice in a test
        // replaces the server while an old form may still be connected to it, so geometry() resets
        // the form before it signs in again.
        server = std::make_unique<ScriptedServer>();
        form = std::make_unique<TMainForm>(noUpdateCheck);
        // Only that the recharge page is asked for counts here; opening it is
        // the web windows' concern.
        QObject::disconnect(named<QAction>(*form, "actMoney"), &QAction::triggered, form.get(), nullptr);
        // The address and the account have to be in place before Connect() below, which uses them.
        // The account is "me", the name that later heads the user's own entries in the transcript.
        form->connection()->Host = u"127.0.0.1"_s;
        form->connection()->Port = server->port();
        form->connection()->Userid = "me";
        form->connection()->Password = "pw";
        // Installed before Connect(), so that nothing arriving from the first line on can reach
        // the desktop's real notices.
        form->conversations().setArrivalNotices(observingNotices());
        // The script is queued before Connect() runs, so the server has its answers ready when the
        // client's sign-in line comes. The group number leads each contact: 1 puts Junho under
        // Friends, 0 leaves Sujin without a group.
        server->accept()
            .answerSignIn("LO:me,pw", "GR:1,Friends/",
                          "AC:1,Junho,01033334444,V1,1001,0/0,Sujin,01099990000,V2,1002,0/")
            .sendLine("RV:" + QByteArray::number(recharge));
        if (!form->connection()->Connect())
            return false;
        if (!server->waitDone()) {
            qWarning() << server->error();
            return false;
        }
        // waitDone() tells only that the server has sent its lines. The count changes when the
        // client has handled "RV:", so this waits for the value itself; tests that compare
        // CashCount later can rely on it as their starting point.
        return QTest::qWaitFor([this, recharge] { return form->connection()->CashCount == recharge; });
    }

    // The callbacks capture this and read the observed member at the time of the call, so a test
    // may set quiet or mutedPorts after signing in. windowMarksArrivals is a plain value in the
    // returned object: changing it takes another setArrivalNotices(), as in unmappedUntilOpened().
    ArrivalNotices observingNotices(bool windowMarksArrivals = true)
    {
        ArrivalNotices notices;
        notices.playSound = [this] { ++observed.sounds; };
        notices.stopSound = [this] { ++observed.stops; };
        notices.announce = [this](const QByteArray &port, const QString &sender, const QString &text,
                                  std::function<void()> opened) {
            observed.announced.append(QString::fromLatin1(port) + u"|"_s + sender + u"|"_s + text);
            observed.lastOpened = std::move(opened);
        };
        notices.withdraw = [this](const QByteArray &port) { observed.withdrawn.append(port); };
        notices.quiet = [this] { return observed.quiet; };
        notices.muted = [this](const QByteArray &port) { return observed.mutedPorts.contains(port); };
        notices.windowMarksArrivals = windowMarksArrivals;
        return notices;
    }

    bool serverDone()
    {
        // Prints the server's own error, since the QVERIFY around the call would report only that
        // the result was false.
        const bool done = server->waitDone();
        if (!done)
            qWarning() << server->error();
        return done;
    }

    // Opens the contact's window as the user does, from the tree.
    TSessionForm *open(const QByteArray &port)
    {
        // The action works on the tree's current item, so the contact has to be selected first. A
        // port that is not in the tree selects nothing, no window opens and the result is null. A
        // contact whose window exists already gets that same window back.
        named<ContactTree>(*form, "TVuserlist")
            ->setCurrentItem(named<ContactTree>(*form, "TVuserlist")->FindContactByPort(port));
        named<QAction>(*form, "actSendText")->trigger();
        return form->FindSession(port);
    }

    // Delivers one server line and waits until its handler has run.
    bool deliver(const QByteArray &line)
    {
        // The line being sent does not mean it has been handled, so the wait goes on until the
        // connection reports it as its latest message. Lines delivered one after the other must
        // differ: a repeated line would match the earlier one and end the wait too soon. That is
        // why tests number their texts "one", "two" and so on.
        server->sendLine(line);
        return serverDone() && QTest::qWaitFor([&] { return form->connection()->Msg == line; });
    }

private Q_SLOTS:
    void init()
    {
        // The dialog script is static and outlives a test. Without clearing it, an answer left
        // unused by one test would be given to a dialog of the next, and the list of shown dialogs
        // would start with old entries.
        Dialogs::Script::clear();
        observed = {};
    }

    void cleanup()
    {
        // Runs after a failed test too. The form goes before the server, so the client's end of
        // the connection is taken down while the server object still exists.
        form.reset();
        server.reset();
    }

    // A page or an outside program hands a text to the partner's open window only.
    void textHandedOver()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(window);
        window->SendText->setPlainText(u"typed"_s);
        // Sujin is a known contact but has no window: the text must neither land in Junho's box
        // nor open a window for her.
        form->WebTextMessage(0, "1002:\xbe\xc8\xb3\xe7"); // no window for Sujin
        QCOMPARE(window->SendText->toPlainText(), u"typed"_s);
        QVERIFY(!form->FindSession("1002"));
        form->WebTextMessage(0, "1001:\xbe\xc8\xb3\xe7");
        QCOMPARE(window->SendText->toPlainText(), u"안녕"_s);
        QCOMPARE(window->SendText->textCursor().position(), 2); // typing goes on after it

        // Not cut to the limit: the counter goes below zero and the text is sent whole.
        form->WebTextMessage(0, "1001:" + QByteArray(85, 'x'));
        QCOMPARE(window->SendText->toPlainText(), QString(85, u'x'));
        // 80 bytes are allowed and 85 are in the box, hence -5. The limit binds typing and
        // pasting, not text put in by the program.
        QCOMPARE(window->spSkinStatusPanel1->text(), u"-5자 남음"_s);
        // A send is three lines on the connection: "RC:", the message and "RC:" again. The script
        // expects them in this order, so an extra, missing or reordered line makes serverDone()
        // fail.
        server->expectLine("RC:").expectLine("H:1001:" + QByteArray(85, 'x')).expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
    }

    // Alt+S sends before control returns to the event loop: no button
    // animation or other timer stands between the key and the line.
    void altSSendsAtOnce()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(window);
        // Qt matches a shortcut only in the active window. Without this the key press would depend
        // on whether the platform had already activated the window.
        QApplication::setActiveWindow(window);
        window->SendText->setPlainText(u"now"_s);
        server->expectLine("RC:").expectLine("H:1001:now").expectLine("RC:");
        QTest::keyClick(window->SendText, Qt::Key_S, Qt::AltModifier);
        // Compared before anything waits. After serverDone() a send that had been put off by a
        // timer might have caught up, and the test would no longer notice the delay.
        QCOMPARE(window->transcript().size(), 1);
        QCOMPARE(window->SendText->toPlainText(), QString());
        QVERIFY(serverDone());
    }

    // A handed-over text whose line the server would refuse is not sent,
    // counted or shown; one that just fits goes out whole.
    void lineLimit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("sent");
        // "H:1001:" takes 7 of the 16384 bytes a line may have.
        QTest::newRow("exactly the limit") << QByteArray(16377, 'x') << true;
        // 7 bytes of "H:1001:" and 16378 of text make 16385, one more than the line may have; the
        // row before it makes exactly 16384.
        QTest::newRow("one byte over") << QByteArray(16378, 'x') << false;
        QByteArray hangul;
        for (int i = 0; i < 9000; ++i)
            hangul += "\xb0\xa1"; // 가
        // 9000 syllables of two bytes are 18000 bytes. Counted as characters they would fit, so
        // this row shows that the limit goes by the encoded bytes.
        QTest::newRow("9000 Hangul syllables") << hangul << false;
    }

    void lineLimit()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, sent);
        QVERIFY(signIn(5));
        TSessionForm *window = open("1001");
        // Handing the text over gets around the 80-byte limit of the box, which typing and pasting
        // would run into long before the limit of the line.
        form->WebTextMessage(0, "1001:" + text);
        if (sent) {
            server->expectLine("RC:").expectLine("H:1001:" + text).expectLine("RC:");
            window->SendBtn->click();
            QVERIFY(serverDone());
            QCOMPARE(form->connection()->CashCount, 4);
            return;
        }
        // Queued before the click, because click() runs the whole send, message included, before
        // it returns.
        Dialogs::Script::answer(QMessageBox::Ok);
        window->SendBtn->click();
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, u"보낼 내용이 너무 길어 보낼 수 없습니다. 내용을 줄인 뒤 다시 보내십시오."_s);
        QCOMPARE(form->connection()->CashCount, 5);
        QVERIFY(window->transcript().isEmpty());
        // The refused text must still be in the box, complete. The column counts bytes and the box
        // counts characters: 16378 x's stay 16378, while 18000 bytes of Hangul are 9000
        // characters.
        QCOMPARE(window->SendText->toPlainText().size(), text.size() / (text.startsWith('x') ? 1 : 2));
        // Nothing went out, not even "RC:": the next line is the next send's.
        window->SendText->setPlainText(u"z"_s);
        server->expectLine("RC:").expectLine("H:1001:z").expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
    }

    void windowParts()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"문자 대화창"_s);
        QVERIFY(window->isWindow());
        QVERIFY(!window->parentWidget()); // a taskbar entry of its own
        // The partner's name and number come from the contact list that signIn() scripted, in the
        // form "name [number]".
        QCOMPARE(window->idState->text(), u"Junho [01033334444]"_s);
        QVERIFY(window->idState->font().bold());
        QCOMPARE(window->spSkinStdLabel1->text(), u"대화상대:"_s);
        QCOMPARE(window->spSkinStatusPanel1->text(), u"80자 남음"_s);
        QCOMPARE(window->SendBtn->text(), u"보내기(&S)"_s);
        QCOMPARE(window->ImtBtn->text(), u"이모티콘"_s);
        // The interval of the flashing. The timer stands still in a window the user opened; it
        // starts with an arrival that the user has not seen, as incoming() checks.
        QCOMPARE(window->Timer->interval(), 800);
        QVERIFY(!window->Timer->isActive());
        QVERIFY(window->RichView1->isReadOnly());
        // With openLinks off the view does not follow a link by itself, which backs up the rule
        // that received text holds no links at all.
        QVERIFY(!window->RichView1->openLinks());
        // The object names are looked up as strings here and through named() elsewhere, so
        // renaming one breaks tests without a compile error. QVERIFY2 prints the name that was not
        // found.
        for (const char *name : {"idState", "spSkinStdLabel1", "RichView1", "SendText", "SendBtn", "ImtBtn",
                                 "spSkinStatusPanel1", "Timer", "actSave", "actClose"})
            QVERIFY2(window->findChild<QObject *>(QLatin1String(name)), name);

        const QMenuBar *menu = window->findChild<QMenuBar *>();
        QVERIFY(menu);
        // Flattens the menu bar into one list: menus as they are, entries indented by two blanks,
        // separators as "-". One comparison then covers wording, order and grouping.
        QStringList captions;
        for (QAction *top : menu->actions()) {
            captions.append(top->text());
            for (QAction *item : top->menu()->actions())
                captions.append(item->isSeparator() ? u"-"_s : u"  "_s + item->text());
        }
        QCOMPARE(captions, (QStringList{u"파일(&F)"_s, u"  대화내용 저장(&S)..."_s, u"-"_s, u"  닫기(&C)"_s,
                                        u"도움말(&H)"_s, u"  도움말(&H)"_s, u"-"_s, u"  Brastovel에 대하여...(&A)"_s}));

        // What a screen reader hears.
        const auto accessibleName = [](QObject *object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        QCOMPARE(accessibleName(window->SendText), u"보낼 내용"_s);
        QCOMPARE(accessibleName(window->RichView1), u"대화 내용"_s);
        // The button's caption is "보내기(&S)"; the accessible name has lost the mnemonic's
        // ampersand, which a screen reader would otherwise read out.
        QCOMPARE(accessibleName(window->SendBtn), u"보내기(S)"_s);
        QCOMPARE(accessibleName(window->ImtBtn), u"이모티콘"_s);
        QCOMPARE(accessibleName(window->spSkinStatusPanel1), u"80자 남음"_s);
        // findChildren() includes subclasses, so this also rules out a second entry box of a
        // derived type. The transcript is a QTextBrowser and does not count.
        QCOMPARE(window->findChildren<QPlainTextEdit *>().size(), 1);
        QCOMPARE(window->focusWidget(), window->SendText); // opens ready for typing
    }

    void openingFromTheList()
    {
        QVERIFY(signIn());
        // A group selected, or nothing: no window.
        named<ContactTree>(*form, "TVuserlist")
            ->setCurrentItem(named<ContactTree>(*form, "TVuserlist")->topLevelItem(0));
        named<QAction>(*form, "actSendText")->trigger();
        named<ContactTree>(*form, "TVuserlist")->setCurrentItem(nullptr);
        named<QAction>(*form, "actSendText")->trigger();
        // Checked after both attempts, so neither the group nor the empty selection may have
        // created even a hidden window.
        QVERIFY(form->SessionList().isEmpty());

        TSessionForm *window = open("1002");
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->idState->text(), u"Sujin [01099990000]"_s);
        // The tree's double click and the popup menu's entry reuse the window.
        window->close();
        // Closing hides the window without destroying it. The pointer stays valid, and the double
        // click below has to show this very object again instead of making another.
        QVERIFY(!window->isVisible());
        QTreeWidgetItem *item = named<ContactTree>(*form, "TVuserlist")->FindContactByPort("1002");
        Q_EMIT named<ContactTree>(*form, "TVuserlist")->itemDoubleClicked(item, 0);
        QVERIFY(window->isVisible());
        QVERIFY(named<QMenu>(*form, "spUser")->actions().contains(named<QAction>(*form, "actSendText")));
        QCOMPARE(form->SessionList(), QList<TSessionForm *>{window});

        QVERIFY(open("1001"));
        QCOMPARE(form->SessionList().size(), 2);

        // A double click on a contact whose window is minimized brings it back to the front.
        window->showMinimized();
        // Minimizing may take the window system a moment, hence the retry. Bringing the window
        // back is compared directly after the double click, so there the state has to change
        // within the handler.
        QTRY_VERIFY(window->isMinimized());
        // Opening Junho's window moved the selection to him. Emitting the signal does not select
        // anything, as a real double click would, so Sujin is made current by hand.
        named<ContactTree>(*form, "TVuserlist")->setCurrentItem(item);
        Q_EMIT named<ContactTree>(*form, "TVuserlist")->itemDoubleClicked(item, 0);
        QVERIFY(!window->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void findSession_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("found"); // index in SessionList, -1 for none
        QTest::newRow("first") << QByteArray("1001") << 0;
        QTest::newRow("second") << QByteArray("1002") << 1;
        // The port has to match as a whole: neither the beginning "100" nor "1001 " with a blank
        // finds the window of 1001. An empty port finds nothing either.
        QTest::newRow("prefix only") << QByteArray("100") << -1;
        QTest::newRow("with a blank") << QByteArray("1001 ") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void findSession()
    {
        QFETCH(QByteArray, port);
        QFETCH(int, found);
        QVERIFY(signIn());
        QVERIFY(open("1001"));
        QVERIFY(open("1002"));
        // Index 0 is Junho's window and 1 is Sujin's, because the list keeps the order in which
        // the windows were opened. A row with -1 expects null.
        QCOMPARE(form->FindSession(port), found < 0 ? nullptr : form->SessionList().at(found));
    }

    void send_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("line"); // empty: nothing but the two "RC:"
        QTest::addColumn<QStringList>("entry");
        QTest::newRow("a, line break, b")
            << u"a\nb"_s << QByteArray("H:1001:a{}b") << QStringList{u"N|me :"_s, u"M|a"_s, u"M|b"_s};
        // Only the two ends are trimmed. From " \n  hi  there \n\n x \n " remains "hi  there \n\n
        // x": the blank before the first break and the one after the second stay, and the two
        // breaks become {}{}. The transcript shows the same text as three paragraphs, the middle
        // one empty.
        QTest::newRow("outer blanks and breaks trimmed, inner kept")
            << u" \n  hi  there \n\n x \n "_s << QByteArray("H:1001:hi  there {}{} x")
            << QStringList{u"N|me :"_s, u"M|hi  there "_s, u"M|"_s, u"M| x"_s};
        QTest::newRow("colons and a typed {} as they are")
            << u"a:b{}c"_s << QByteArray("H:1001:a:b{}c") << QStringList{u"N|me :"_s, u"M|a:b{}c"_s};
        QTest::newRow("Hangul") << u"안녕"_s << QByteArray("H:1001:\xbe\xc8\xb3\xe7")
                                << QStringList{u"N|me :"_s, u"M|안녕"_s};
        QTest::newRow("markup sent and shown as typed")
            << u"<b>x</b>"_s << QByteArray("H:1001:<b>x</b>") << QStringList{u"N|me :"_s, u"M|<b>x</b>"_s};
        // Nothing is left after trimming, so no message goes out, no entry is made and the count
        // stays; the box is emptied all the same.
        QTest::newRow("all blank") << u"  \n \t\n"_s << QByteArray() << QStringList();
    }

    void send()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, entry);
        QVERIFY(signIn(3));
        TSessionForm *window = open("1001");
        window->SendText->setPlainText(typed);

        // The first "RC:" goes out even when the text proves to be blank. Only a text too long for
        // a line is stopped before it, as lineLimit() shows.
        server->expectLine("RC:");
        if (!line.isEmpty())
            server->expectLine(line).expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());

        // Nothing else went out: the next line the server reads is the next send's.
        QCOMPARE(window->SendText->toPlainText(), QString());
        QCOMPARE(window->spSkinStatusPanel1->text(), u"80자 남음"_s);
        // One message costs one from the count of 3 set by signIn(), whatever its length. A blank
        // text costs nothing.
        QCOMPARE(form->connection()->CashCount, line.isEmpty() ? 3 : 2);
        // An empty document has one block, which paragraphs() would report as "N|". The blank row
        // expects no paragraph, so that case is turned into an empty list.
        QCOMPARE(window->RichView1->document()->isEmpty() ? QStringList() : paragraphs(window->RichView1), entry);
        QVERIFY(onlyPlainFragments(window->RichView1));
        if (!line.isEmpty())
            QCOMPARE(window->transcript().size(), 1);

        window->SendText->setPlainText(u"z"_s);
        server->expectLine("RC:").expectLine("H:1001:z").expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
    }

    void rechargeRule()
    {
        // -9 is the last count from which a message may go out. The send takes it to -10, where
        // the next one is refused, so the test sees both sides of the border.
        QVERIFY(signIn(-9));
        TSessionForm *window = open("1001");
        // signIn() cut the form's own connection to this action, so triggering it opens no page.
        // The spy is a connection of its own and still counts the triggers.
        QSignalSpy recharge(named<QAction>(*form, "actMoney"), &QAction::triggered);

        window->SendText->setPlainText(u"a"_s);
        server->expectLine("RC:").expectLine("H:1001:a").expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
        QCOMPARE(form->connection()->CashCount, -10);
        QCOMPARE(recharge.size(), 0);

        // From -10 on: "RC:" only, the message, the recharge action; the text stays.
        Dialogs::Script::answer(QMessageBox::Ok);
        window->SendText->setPlainText(u"b"_s);
        // The count is looked at after the first "RC:" has been written, so a refused send still
        // puts that one line on the connection.
        server->expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(shown[0].text, u"충전건수가 부족합니다. 충전을 하시고 사용 하십시오"_s);
        QCOMPARE(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(recharge.size(), 1);
        // A refused text is not lost: the same "b" goes out further down, once a new count has
        // arrived, without being typed again.
        QCOMPARE(window->SendText->toPlainText(), u"b"_s);
        QCOMPARE(window->transcript().size(), 1);

        // The server's next count is taken as it is.
        QVERIFY(deliver("RV:1"));
        server->expectLine("RC:").expectLine("H:1001:b").expectLine("RC:");
        window->SendBtn->click();
        QVERIFY(serverDone());
    }

    void failedWrite_data()
    {
        QTest::addColumn<int>("failAt"); // index of the write that fails
        QTest::addColumn<int>("cashCount");
        QTest::addColumn<bool>("sent"); // the text went out before the failure
        // The numbers are positions in the sequence "RC:", message, "RC:". The count drops and the
        // entry is made once the message itself has been written, so a failure at 0 or 1 leaves
        // the count at 5, while one at 2 finds it at 4.
        QTest::newRow("first RC:") << 0 << 5 << false;
        QTest::newRow("H:") << 1 << 5 << false;
        QTest::newRow("second RC:") << 2 << 4 << true;
    }

    void failedWrite()
    {
        // A failed write ends the connection, which is then restored: the
        // window is held, says what was not sent and keeps the text.
        QFETCH(int, failAt);
        QFETCH(int, cashCount);
        QFETCH(bool, sent);
        // The tree is handed the mutex itself, which cannot be copied. Declared first, it is
        // destroyed last and outlives the tree.
        std::mutex treeLock;
        ContactTree tree(treeLock);
        tree.addContact({0, "Junho", "01033334444", "V1", "1001", 0});
        TBRV connection(nullptr);
        connection.CashCount = 5;
        ClientSettings settings;
        QList<QByteArray> written;
        // The context needs the write function before the controller exists, and the function
        // needs the controller. The pointer breaks the circle: it is null while the context is put
        // together and is set before the first click can write anything.
        ConversationController *controller = nullptr;
        ConversationContext context{connection,
                                    settings,
                                    {},
                                    {},
                                    [&](const QByteArray &line) {
                                        // The line is recorded before the result is decided, so
                                        // the size less one is the index of the current write. The
                                        // failing write calls holdAll() before it returns false:
                                        // the window is then already held while its send handler
                                        // is still running, as when the connection breaks inside a
                                        // write.
                                        written.append(line);
                                        if (written.size() - 1 != failAt)
                                            return true;
                                        controller->holdAll();
                                        return false;
                                    },
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    {}};
        ConversationController conversations(context, tree);
        controller = &conversations;
        tree.setCurrentItem(tree.FindContactByPort("1001"));
        conversations.actSendTextExecute();
        // A QPointer turns null when its object is destroyed, so the check after the click shows
        // whether the window outlived the failure instead of reading freed memory.
        QPointer<TSessionForm> window = conversations.FindSession("1001");
        window->SendText->setPlainText(u" hi "_s);
        Dialogs::Script::answer(QMessageBox::Ok);
        window->SendBtn->click();
        // Nothing may be written after the failure. With failAt 1 the list is cut to its first two
        // lines, "RC:" and "H:1001:hi", the failing line itself included.
        QCOMPARE(written, (QList<QByteArray>{"RC:", "H:1001:hi", "RC:"}).mid(0, failAt + 1));
        QCOMPARE(connection.CashCount, cashCount);
        QVERIFY(window);
        QCOMPARE(window->transcript().size(), sent ? 1 : 0);
        // What stays in the box tells how far the send came: " hi " untouched when the first line
        // failed, the trimmed "hi" when the message failed, and nothing when only the closing
        // "RC:" failed.
        QCOMPARE(window->SendText->toPlainText(), sent ? QString() : (failAt == 0 ? u" hi "_s : u"hi"_s));
        // When the message has gone out there is nothing to tell the user, so a failure of the
        // last line raises no warning.
        QCOMPARE(Dialogs::Script::shown().size(), sent ? 0 : 1);
        if (!sent)
            QCOMPARE(Dialogs::Script::shown().first().icon, Dialogs::Icon::Warning);

        // Held, it refuses at once, before writing anything.
        written.clear();
        window->SendText->setPlainText(u"again"_s);
        Dialogs::Script::answer(QMessageBox::Ok);
        window->SendBtn->click();
        QVERIFY(written.isEmpty());
        QCOMPARE(window->SendText->toPlainText(), u"again"_s);
        QVERIFY(Dialogs::Script::shown().last().text.contains(u"보내지 못했습니다"_s));
    }

    void receivedTextIsPlain_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("bold") << QByteArray("H:1001:<b>bold</b>") << QStringList{u"N|Junho :"_s, u"M|<b>bold</b>"_s};
        QTest::newRow("link") << QByteArray("H:1001:<a href=\"http://127.0.0.1:1/\">go</a>")
                              << QStringList{u"N|Junho :"_s, u"M|<a href=\"http://127.0.0.1:1/\">go</a>"_s};
        QTest::newRow("image") << QByteArray("H:1001:<img src=\"http://127.0.0.1:1/x.png\">")
                               << QStringList{u"N|Junho :"_s, u"M|<img src=\"http://127.0.0.1:1/x.png\">"_s};
        QTest::newRow("entity") << QByteArray("H:1001:&lt;&amp;") << QStringList{u"N|Junho :"_s, u"M|&lt;&amp;"_s};
        // The sender tries to look like the user by writing "me :" on a line of its own. It must
        // come out marked M, with the margin of message text, and not as a name line.
        QTest::newRow("no forged name line") << QByteArray("H:1001:x<br>me :<br>fake")
                                             << QStringList{u"N|Junho :"_s, u"M|x"_s, u"M|me :"_s, u"M|fake"_s};
        QTest::newRow("<br> breaks, {} stays")
            << QByteArray("H:1001:Hello<br>World{}!") << QStringList{u"N|Junho :"_s, u"M|Hello"_s, u"M|World{}!"_s};
        QTest::newRow("empty text: name line and an empty paragraph")
            << QByteArray("H:1001:") << QStringList{u"N|Junho :"_s, u"M|"_s};
    }

    void receivedTextIsPlain()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, shown);
        QVERIFY(signIn());
        // No window is open yet: the arriving line itself creates the one that is looked up next.
        QVERIFY(deliver(line));
        TSessionForm *window = form->FindSession("1001");
        QVERIFY(window);
        QCOMPARE(paragraphs(window->RichView1), shown);
        QVERIFY(onlyPlainFragments(window->RichView1));
        // The notice gets the same text, line breaks as breaks.
        QCOMPARE(observed.announced.size(), 1);
        // Builds the expected notice from the same column: the name line is dropped, the "M|"
        // marks are removed and the rest is joined by line breaks. For the row with the forged
        // name that gives "1001|Junho|x\nme :\nfake".
        QCOMPARE(observed.announced[0],
                 u"1001|Junho|"_s + QStringList(shown.mid(1)).replaceInStrings(u"M|"_s, QString()).join(u'\n'));
    }

    void incoming_data()
    {
        // The states are labels that incoming() compares. "active" means that the server sent an
        // "active:" line, which creates a hidden window; the window the user is in has the label
        // "active window".
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<int>("notices");
        QTest::addColumn<bool>("flashing");
        // Counts transcript entries after the arrival: 2 where the test first sent "earlier" from
        // the window, otherwise 1. For a closed window 2 therefore means that closing did not lose
        // the transcript.
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QByteArray>("mutedPort");
        QTest::newRow("no window") << u"none"_s << true << 1 << 1 << true << 1 << false << QByteArray();
        QTest::newRow("no window, alarm off") << u"none"_s << false << 0 << 1 << true << 1 << false << QByteArray();
        QTest::newRow("announced, hidden") << u"active"_s << true << 1 << 1 << true << 1 << false << QByteArray();
        QTest::newRow("closed, transcript kept") << u"closed"_s << true << 1 << 1 << true << 2 << false << QByteArray();
        // A window that is on the screen marks the arrival by flashing, so it needs neither tone
        // nor notice.
        QTest::newRow("shown, not active") << u"inactive"_s << true << 0 << 0 << true << 2 << false << QByteArray();
        QTest::newRow("shown and active")
            << u"active window"_s << true << 0 << 0 << false << 2 << false << QByteArray();
        // The desktop's quiet: no tone, the notice still goes to the service,
        // which keeps its own do-not-disturb.
        QTest::newRow("no window, desktop quiet") << u"none"_s << true << 0 << 1 << true << 1 << true << QByteArray();
        // Muted: still on the taskbar and flashing, nothing more.
        QTest::newRow("no window, muted") << u"none"_s << true << 0 << 0 << true << 1 << false << QByteArray("1001");
        // Muting holds back tone and notice; the window still comes up minimized, flashes and
        // takes the entry.
        QTest::newRow("closed, muted") << u"closed"_s << true << 0 << 0 << true << 2 << false << QByteArray("1001");
        QTest::newRow("another partner muted")
            << u"none"_s << true << 1 << 1 << true << 1 << false << QByteArray("1002");
    }

    void incoming()
    {
        QFETCH(QString, state);
        QFETCH(bool, alarm);
        QFETCH(int, sounds);
        QFETCH(int, notices);
        QFETCH(bool, flashing);
        QFETCH(int, entries);
        QFETCH(bool, quiet);
        QFETCH(QByteArray, mutedPort);
        QVERIFY(signIn());
        // Changed after signing in: the setting has to be read when a message arrives, not when
        // the window or the form is made.
        form->settings().Alram = alarm;
        observed.quiet = quiet;
        if (!mutedPort.isEmpty())
            observed.mutedPorts.insert(mutedPort);
        // A window of the test's own that can take the activation away, so that the conversation
        // is visible without being the one in front.
        QWidget other;
        QPointer<TSessionForm> window;
        if (state == u"active") {
            QVERIFY(deliver("active:1001"));
            window = form->FindSession("1001");
            QVERIFY(window && !window->isVisible());
            QCOMPARE(window->idState->text(), u"Junho [01033334444]"_s);
        } else if (state != u"none") {
            window = open("1001");
            QVERIFY(QTest::qWaitForWindowActive(window));
            // A message of the user's own before the arrival gives the transcript something to
            // keep and makes the later count 2.
            window->SendText->setPlainText(u"earlier"_s);
            server->expectLine("RC:").expectLine("H:1001:earlier").expectLine("RC:");
            window->SendBtn->click();
            QVERIFY(serverDone());
            if (state == u"closed") {
                window->actClose->trigger();
            } else if (state == u"inactive") {
                other.show();
                other.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&other));
                // This state delivers its message here, while the other window is in front, and is
                // left out of the common delivery below.
                QVERIFY(deliver("H:1001:Hello<br>World"));
                QVERIFY(!window->isActiveWindow());
                observed.stops = 0;
            }
        }
        // For the inactive state the message has already come in, so here the line shows that a
        // visible window gets no notice. For the others it confirms that the preparation announced
        // nothing.
        QCOMPARE(observed.announced.size(), 0);
        if (state != u"inactive")
            QVERIFY(deliver("H:1001:Hello<br>World"));

        QCOMPARE(form->SessionList().size(), 1);
        window = form->FindSession("1001");
        QVERIFY(window->isVisible());
        // A window that was absent, hidden or closed comes up minimized: it appears on the taskbar
        // without covering what the user is doing or taking the keyboard.
        if (state != u"inactive" && state != u"active window")
            QVERIFY(window->isMinimized());
        QCOMPARE(observed.sounds, sounds);
        QCOMPARE(observed.announced.size(), notices);
        if (notices)
            QCOMPARE(observed.announced[0], u"1001|Junho|Hello\nWorld"_s); // the sender named
        QCOMPARE(window->Timer->isActive(), flashing);
        QCOMPARE(window->transcript().size(), entries);
        // Compares only the last three paragraphs, because some states have the earlier message in
        // front of them.
        QCOMPARE(paragraphs(window->RichView1).mid(paragraphs(window->RichView1).size() - 3),
                 (QStringList{u"N|Junho :"_s, u"M|Hello"_s, u"M|World"_s}));
    }

    void notQuietUntilTurnedTo()
    {
        QVERIFY(signIn());
        form->settings().Alram = true;
        QVERIFY(deliver("H:1001:hi"));
        TSessionForm *window = form->FindSession("1001");
        QVERIFY(window->Timer->isActive());
        // Opening the notice stops the sound and brings the window up; the
        // activation withdraws the notice and ends the flashing at the next tick.
        QVERIFY(observed.lastOpened);
        observed.lastOpened();
        // At least one, since the activation that follows may stop the sound again; the exact
        // number is not part of the rule.
        QVERIFY(observed.stops >= 1);
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(observed.withdrawn.contains("1001"));
        // The flashing ends at a tick of the timer, not at the activation itself. With an interval
        // of 800 ms, 3000 ms leave room for more than three ticks.
        QTRY_VERIFY_WITH_TIMEOUT(!window->Timer->isActive(), 3000);
    }

    // Where the window cannot mark an arrival (Wayland), it stays unmapped:
    // no flashing, every text announced again (replacing the notice), until
    // the user opens it from the notice or the tree; once open, a text while
    // the user is elsewhere is announced in place of the flashing.
    void unmappedUntilOpened_data()
    {
        QTest::addColumn<bool>("fromNotice");
        QTest::newRow("from the notice") << true;
        QTest::newRow("from the tree") << false;
    }

    void unmappedUntilOpened()
    {
        QFETCH(bool, fromNotice);
        QVERIFY(signIn());
        // Replaces the notices installed by signIn() with a set whose windowMarksArrivals is
        // false; the observed member stays the same and goes on counting.
        form->conversations().setArrivalNotices(observingNotices(false));
        form->settings().Alram = true;
        QVERIFY(deliver("H:1001:one"));
        QVERIFY(deliver("H:1001:two"));
        TSessionForm *window = form->FindSession("1001");
        QVERIFY(window && !window->isVisible());
        QVERIFY(!window->Timer->isActive());
        QCOMPARE(observed.announced, (QStringList{u"1001|Junho|one"_s, u"1001|Junho|two"_s}));
        // The second message sounds again because the window is still not shown. This is the
        // difference from the fourth message below, which is announced without a tone.
        QCOMPARE(observed.sounds, 2);
        QCOMPARE(window->transcript().size(), 2);

        // Both ways have to lead to the window that already holds the two messages. The comparison
        // with the pointer rules out that the tree opens a second, empty one.
        if (fromNotice)
            observed.lastOpened();
        else
            QCOMPARE(open("1001"), window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(!window->isMinimized());
        QVERIFY(observed.withdrawn.contains("1001"));

        QVERIFY(deliver("H:1001:three")); // the user is in the window
        // Still the two notices from before: in the window the user is working in, a new text is
        // simply added.
        QCOMPARE(observed.announced.size(), 2);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(deliver("H:1001:four"));
        QCOMPARE(observed.announced.size(), 3);
        QCOMPARE(observed.announced.last(), u"1001|Junho|four"_s);
        QCOMPARE(observed.sounds, 2); // a window open gets no tone
    }

    void unknownSender_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("message") << QByteArray("H:9999:who?");
        // There is only one colon, so 1001 is read as the text and the key is empty. The line must
        // not be credited to Junho, although his port appears in it.
        QTest::newRow("message without a key") << QByteArray("H:1001");
        QTest::newRow("notice") << QByteArray("active:9999");
    }

    void unknownSender()
    {
        QFETCH(QByteArray, line);
        QVERIFY(signIn());
        // The alarm is switched on so that the missing sound can be explained only by the unknown
        // sender.
        form->settings().Alram = true;
        QVERIFY(deliver(line));
        QVERIFY(form->SessionList().isEmpty());
        QCOMPARE(observed.sounds, 0);
        QCOMPARE(observed.announced.size(), 0);
    }

    void announcedAgainKeepsTheWindow()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1002");
        QVERIFY(deliver("active:1002"));
        // The server's line names a partner whose window is open already: no second window, no
        // notice, and the open one is not hidden.
        QCOMPARE(form->SessionList(), QList<TSessionForm *>{window});
        QCOMPARE(window->idState->text(), u"Sujin [01099990000]"_s);
        QVERIFY(window->isVisible());
        QCOMPARE(observed.announced.size(), 0);
    }

    // 보내기 or Alt+S with the last syllable still composing: the syllable
    // goes out with the text, and nothing of it stays in the box.
    void sendWhileComposing_data()
    {
        QTest::addColumn<InputMethodPlayer::FocusChange>("focusChange");
        QTest::addColumn<bool>("altS");
        using F = InputMethodPlayer::FocusChange;
        // Clicking the button takes the focus from the box, and input methods differ in what they
        // do then. This one commits the syllable and delivers it once more afterwards; the other
        // kind keeps it in composition. The Alt+S rows run against the same two.
        QTest::newRow("click, engine repeats the syllable") << F::CommitsAndRepeats << false;
        QTest::newRow("click, composition kept at the focus change") << F::Keeps << false;
        QTest::newRow("Alt+S, engine repeats the syllable") << F::CommitsAndRepeats << true;
        QTest::newRow("Alt+S, composition kept at the focus change") << F::Keeps << true;
    }

    void sendWhileComposing()
    {
        QFETCH(InputMethodPlayer::FocusChange, focusChange);
        QFETCH(bool, altS);
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->SendText->setFocus();
        InputMethodPlayer ime(focusChange);
        const auto send = [&] {
            if (altS)
                QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
            else
                QTest::mouseClick(window->SendBtn, Qt::LeftButton);
        };
        // 한글 and 안녕 in code page 949, literally.
        server->expectLine("RC:").expectLine("H:1001:\xC7\xD1\xB1\xDB").expectLine("RC:");
        // The first syllable is committed and the second is left composing, so at the moment of
        // sending the document itself holds only 한. The line the server expects has both.
        ime.commit(u"한"_s, u"글"_s);
        send();
        QVERIFY(serverDone());
        // A repeated syllable arrives after the send. Without this wait the box would be compared
        // while it is still empty, and a syllable that came in late would go unnoticed.
        QTest::qWait(20); // the engine's answer
        QCOMPARE(window->SendText->toPlainText(), QString());
        // Composing text is not part of toPlainText(); it sits in the layout's preedit area, so
        // that has to be checked separately.
        QCOMPARE(window->SendText->textCursor().block().layout()->preeditAreaText(), QString());
        QCOMPARE(window->spSkinStatusPanel1->text(), u"80자 남음"_s);
        QVERIFY(window->SendText->hasFocus());

        // A second round on the same window: a leftover of 글 would stand in front of 안녕 in this
        // line, and an input method left in a confused state could not compose it.
        server->expectLine("RC:").expectLine("H:1001:\xBE\xC8\xB3\xE7").expectLine("RC:");
        ime.commit(u"안"_s, u"녕"_s);
        send();
        QVERIFY(serverDone());
    }

    // At the limit the composing syllable is counted and drawn as not
    // fitting; its commit is refused, and the window says so.
    void composingPastTheLimit()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->SendText->setFocus();
        InputMethodPlayer ime;
        // 39 syllables of two bytes and one letter make 79. One byte is left, too little for a
        // syllable, which is the case wanted here.
        window->setSendText(QString(39, u'나') + u"a"_s); // 79 bytes
        QCOMPARE(window->spSkinStatusPanel1->text(), u"1자 남음"_s);
        ime.compose(u"가"_s);
        // The composing syllable counts with its two bytes although it is not in the text yet: 79
        // and 2 are 81, one over.
        QCOMPARE(window->spSkinStatusPanel1->text(), u"-1자 남음"_s);
        bool struck = false;
        // The strike-out is put on the layout, not into the text, so it is found among the
        // layout's format ranges.
        for (const QTextLayout::FormatRange &range : window->SendText->textCursor().block().layout()->formats())
            struck = struck || range.format.fontStrikeOut();
        QVERIFY(struck);
        ime.commit(u"가"_s);
        // The syllable is refused as a whole. Half of it would fit by bytes but would not be a
        // character.
        QCOMPARE(window->SendText->toPlainText(), QString(39, u'나') + u"a"_s);
        QCOMPARE(window->spSkinStatusPanel1->text(),
                 u"1자 남음 '가'은(는) 80자를 넘어 넣지 못했습니다. 내용을 줄인 뒤 다시 쓰십시오."_s);
        // A syllable that fits goes in as usual, and the note goes.
        window->SendText->textCursor().deletePreviousChar();
        window->SendText->moveCursor(QTextCursor::End);
        ime.commit(u"가"_s);
        // The expected text is 39 times 나 followed by 가, written as 40 times 나 with the last one
        // exchanged.
        QCOMPARE(window->SendText->toPlainText(), QString(40, u'나').replace(39, 1, u'가'));
        QCOMPARE(window->spSkinStatusPanel1->text(), u"0자 남음"_s);
    }

    void counterAndLimit()
    {
        QVERIFY(signIn());
        TSessionForm *window = open("1001");
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->SendText->setFocus();
        typeText(window->SendText, u"abcdef"_s);
        QCOMPARE(window->spSkinStatusPanel1->text(), u"74자 남음"_s);
        QTest::keyClick(window->SendText, Qt::Key_Return);
        // A line break costs two, from 74 to 72, as it takes two bytes on the line, {}.
        QCOMPARE(window->spSkinStatusPanel1->text(), u"72자 남음"_s);
        window->SendText->clear();

        // 40 Hangul syllables fill the box; no further byte goes in.
        typeText(window->SendText, QString(40, QChar(0xAC00)));
        QCOMPARE(window->spSkinStatusPanel1->text(), u"0자 남음"_s);
        typeText(window->SendText, u"a"_s);
        // A break needs two bytes and a letter one; at 0 neither may go in.
        QTest::keyClick(window->SendText, Qt::Key_Return);
        QCOMPARE(window->SendText->toPlainText(), QString(40, QChar(0xAC00)));

        // A character the code page cannot hold is refused.
        window->SendText->clear();
        // The é has no place in code page 949. It is dropped by itself, and the b typed after it
        // still goes in.
        typeText(window->SendText, u"a\u00e9b"_s);
        QCOMPARE(window->SendText->toPlainText(), u"ab"_s);

        // Pasted text too long for the box: its front goes in, and the user is told.
        window->SendText->clear();
        Dialogs::Script::clear();
        // 41 syllables are 82 bytes. The cut falls between characters, so 40 whole syllables
        // remain.
        QApplication::clipboard()->setText(QString(41, QChar(0xAC00)));
        window->SendText->paste();
        QCOMPARE(window->SendText->toPlainText(), QString(40, QChar(0xAC00)));
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown().constFirst().text, u"80자까지 넣을 수 있어 앞부분만 붙였습니다."_s);
        window->SendText->clear();
        // CR LF from the clipboard becomes one break and not two: a, b and a break of two bytes
        // make 4, which leaves 76.
        QApplication::clipboard()->setText(u"a\r\nb"_s);
        window->SendText->paste();
        QCOMPARE(window->SendText->toPlainText(), u"a\nb"_s);
        QCOMPARE(window->spSkinStatusPanel1->text(), u"76자 남음"_s);

        // Text put in by program is not cut; the counter goes negative.
        window->setSendText(QString(45, QChar(0xAC00)));
        QCOMPARE(window->SendText->toPlainText().size(), 45);
        QCOMPARE(window->spSkinStatusPanel1->text(), u"-10자 남음"_s);
    }

    void save_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter"); // as chosen in the dialog; empty: none reported
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("rich");
        const QString rtf = u"서식있는 텍스트 문서(*.rtf)"_s;
        const QString txt = u"텍스트 문서(*.txt)"_s;
        // The ending in the file name decides first; the filter is asked only when the name has
        // none, and without a filter the file becomes .txt.
        QTest::newRow("no extension, no filter: .txt") << u"chat"_s << QString() << u"chat.txt"_s << false;
        QTest::newRow("no extension, rich text chosen") << u"chat"_s << rtf << u"chat.rtf"_s << true;
        QTest::newRow("no extension, text chosen") << u"chat"_s << txt << u"chat.txt"_s << false;
        QTest::newRow(".rtf whatever the filter") << u"chat.rtf"_s << txt << u"chat.rtf"_s << true;
        // The comparison is exact about case, so .RTF is an ending like any other: the name stays
        // as chosen and the content is plain text, even with the rich text filter.
        QTest::newRow(".RTF is plain text") << u"chat.RTF"_s << rtf << u"chat.RTF"_s << false;
        QTest::newRow("other extension") << u"chat.log"_s << rtf << u"chat.log"_s << false;
        // Only the last part of the path is searched for a dot. Otherwise the folder my.dir would
        // pass for a name with an ending, and chat would be written without one.
        QTest::newRow("dot only in the folder") << u"my.dir/chat"_s << txt << u"my.dir/chat.txt"_s << false;
    }

    // The file written is the one asked about before it is replaced.
    void save()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(bool, rich);
        QVERIFY(signIn());
        QVERIFY(deliver("H:1001:\xbe\xc8\xb3\xe7<br><b>x</b>"));
        TSessionForm *window = form->FindSession("1001");
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(u"my.dir"_s));
        // The old file is placed at the final name, for example chat.txt when "chat" was chosen.
        // Had the question been asked about the name as chosen, no question would come and the
        // user's file would be replaced unasked.
        QFile existing(folder.filePath(written));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // Longer than the plain text written over it, so that a file not truncated first would
        // show the rest of the old content in the comparison.
        existing.write("older and longer content that is replaced");
        existing.close();

        Dialogs::Script::chooseFile(folder.filePath(chosen), filter);
        Dialogs::Script::answer(QMessageBox::Yes);
        window->actSave->trigger();
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        // The first entry is the file dialog and the second the question about replacing; both are
        // answered by what was queued above.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::SaveFile);
        QCOMPARE(shown[1].text, QFileInfo(written).fileName() + u" 파일이 이미 있습니다.\n바꾸시겠습니까?"_s);
        QCOMPARE(shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
        QFile file(folder.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        if (rich) {
            // The rich text names code page 949 in its header and writes the two syllables as
            // their four bytes in hexadecimal. The plain file is UTF-8 instead, with name line and
            // message lines each ended by a line feed.
            QVERIFY(content.startsWith("{\\rtf1\\ansi\\ansicpg949"));
            QVERIFY(content.contains("\\'be\\'c8\\'b3\\'e7\\par"));
        } else {
            QCOMPARE(QString::fromUtf8(content), u"Junho :\n안녕\n<b>x</b>\n"_s);
        }
    }

    void saveAskedAndDeclinedOrNew()
    {
        QVERIFY(signIn());
        QVERIFY(deliver("H:1001:x"));
        TSessionForm *window = form->FindSession("1001");
        QTemporaryDir folder;
        QFile existing(folder.filePath(u"chat.txt"_s));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        Dialogs::Script::chooseFile(folder.filePath(u"chat"_s));
        Dialogs::Script::answer(QMessageBox::No);
        window->actSave->trigger();
        // The answer was no: the old content has to be there unchanged, so the file may not even
        // have been opened for writing, which would have emptied it.
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("kept"));
        existing.close();

        // A new file: nothing to ask.
        Dialogs::Script::clear();
        // No answer is queued for a question, and only the file dialog is recorded: a name that is
        // still free, with its ending added, is written straight away.
        Dialogs::Script::chooseFile(folder.filePath(u"new"_s));
        window->actSave->trigger();
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QVERIFY(QFile::exists(folder.filePath(u"new.txt"_s)));
    }

    void failedSaveIsReported()
    {
        QVERIFY(signIn());
        QVERIFY(deliver("H:1001:x"));
        TSessionForm *window = form->FindSession("1001");
        // The folder does not exist, so there is no file to ask about, and the queued answer goes
        // to the error message. The two dialogs shown are the file dialog and that message.
        Dialogs::Script::chooseFile(u"/nonexistent-folder/chat.rtf"_s);
        Dialogs::Script::answer(QMessageBox::Ok);
        window->actSave->trigger();
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].icon, Dialogs::Icon::Critical);
        // What failed and what to do in Korean; the system's reason after it.
        const QString expected =
            u"대화내용을 /nonexistent-folder/chat.rtf에 저장할 수 없습니다. 다른 폴더나 이름을 골라 "
            u"다시 저장하십시오. ("_s;
        QVERIFY2(shown[1].text.startsWith(expected), qPrintable(shown[1].text));
        // Longer than the beginning and the closing bracket together, so a reason stands between
        // the brackets. Its wording belongs to the system and is not compared.
        QVERIFY(shown[1].text.size() > expected.size() + 1 && shown[1].text.endsWith(u')'));
        QCOMPARE(window->transcript().size(), 1);
    }

    void geometry()
    {
        const QString ini =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Brastovel/Brastovel.ini"_s;
        // Without the file the first window has to fall back on the defaults, whatever an earlier
        // test saved.
        QFile::remove(ini);
        QVERIFY(signIn());
        TSessionForm *first = open("1001");
        // Defaults: top 210, left 410, width 280, height 400.
        QCOMPARE(first->pos(), QPoint(410, 210));
        QCOMPARE(first->size(), QSize(280, 400));
        first->move(100, 120);
        first->resize(300, 350);
        first->close();
        {
            // In a block of its own, so that this view of the file is gone before the form writes
            // again.
            QSettings settings(ini, QSettings::IniFormat);
            QCOMPARE(settings.value(u"Option/CTop"_s).toString(), u"120"_s);
            QCOMPARE(settings.value(u"Option/CLeft"_s).toString(), u"100"_s);
            QCOMPARE(settings.value(u"Option/CWidth"_s).toString(), u"300"_s);
            QCOMPARE(settings.value(u"Option/CHeight"_s).toString(), u"350"_s);
        }
        // The file also keeps the account, so neither the group nor others may read it.
        QCOMPARE(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        TSessionForm *second = open("1002");
        // The next window takes the place the last one left when it closed, even for another
        // partner: there is one set of values, not one per contact.
        QCOMPARE(second->pos(), QPoint(100, 120));
        QCOMPARE(second->size(), QSize(300, 350));

        // Not a number: that value's default; off every screen: brought back.
        form.reset();
        {
            // The form is gone by now; it saves when it is destroyed and would overwrite values
            // changed under it. The end of the block makes QSettings write the file before the
            // next form reads it.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(u"Option/CWidth"_s, u"wide"_s);
            settings.setValue(u"Option/CLeft"_s, u"-5000"_s);
        }
        QVERIFY(signIn());
        TSessionForm *third = open("1001");
        // Only the unreadable width returns to its default of 280. The height of 350 in the same
        // file is still good and is kept.
        QCOMPARE(third->size(), QSize(280, 350));
        QVERIFY(third->screen()->availableGeometry().intersects(third->frameGeometry()));

        // Far too wide: cut to the screen, which then holds it whole, and so
        // does what the next window inherits.
        form.reset();
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(u"Option/CWidth"_s, u"100000"_s);
            settings.setValue(u"Option/CLeft"_s, u"-1996"_s);
        }
        QVERIFY(signIn());
        TSessionForm *wide = open("1001");
        const QRect area = wide->screen()->availableGeometry();
        QVERIFY(area.contains(wide->frameGeometry().topLeft())); // the title bar can be reached
        QVERIFY(wide->width() <= area.width());
        wide->close();
        QSettings settings(ini, QSettings::IniFormat);
        // What is saved on closing is the corrected geometry. If the values from the file were
        // written back, the next window would start too wide and too far left again.
        QVERIFY(settings.value(u"Option/CLeft"_s).toInt() >= area.left());
        QVERIFY(settings.value(u"Option/CWidth"_s).toInt() <= area.width());
    }

    // A settings file that can be read but not written (here: a file-size
    // limit, as a full disk; it binds root too): what it holds is read, the
    // user hears of it once, and activating windows asks nothing.
    void unwritableSettingsFile()
    {
        const SettingsLocation location = SettingsLocation::forCurrentUser();
        QFile::remove(location.iniPath);
        {
            // Writes a good file through a store of its own before the limit applies, so that the
            // form finds something to read and the test knows a user name to look for.
            SettingsStore store(location, "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz");
            ClientSettings saved;
            saved.Userid = "kept01";
            QWidget window;
            store.SaveSettings(saved, window);
            QVERIFY(!store.writeFailureNotice());
        }
        // Kept to compare with at the end. A file that cannot be opened gives an empty array,
        // which the size check below turns into a failure.
        const QByteArray before = [&] {
            QFile file(location.iniPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The limit is 64 bytes. A file no longer than that might still be written in full, and
        // the failure the test needs would not occur.
        QVERIFY(before.size() > 64);

        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write fails with an error instead, as it would on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit small = original;
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again and the original could not be restored.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // A failed QVERIFY returns from the function at once. The guard lifts the limit on that
        // way out too; otherwise the tests after this one could not write their files either.
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &original); });

        // Three answers for the one message expected: should more appear, they are answered and
        // then caught by the counts instead of stopping the test.
        for (int i = 0; i < 3; ++i)
            Dialogs::Script::answer(QMessageBox::Ok);
        QVERIFY(signIn());
        QCOMPARE(form->settings().Userid, QByteArray("kept01"));
        QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(shown[0].text, u"설정 파일 "_s + location.iniPath
                                    + u"에 쓸 수 없습니다. 바뀐 설정과 창 위치가 저장되지 않습니다. 폴더의 쓰기 "
                                      u"권한과 남은 디스크 공간을 확인하십시오."_s);

        // Each activation saves the position; none of them says a word.
        TSessionForm *window = open("1001");
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget other;
        // Going back and forth twice gives several activations, and so several failing saves after
        // the one already reported.
        for (int i = 0; i < 2; ++i) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        window->close();
        form.reset(); // the save at the end fails too: already told
        QCOMPARE(Dialogs::Script::shown().size(), 1);

        QFile file(location.iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte as before: a failed save must not leave the file shortened or half
        // written.
        QCOMPARE(file.readAll(), before);
    }

    void disconnectDestroysEveryWindow()
    {
        QVERIFY(signIn());
        // One window on the screen and, below, one that only the server's line created and the
        // user never saw. The end of the connection has to destroy both, and a QPointer shows it
        // by turning null.
        QPointer<TSessionForm> shown = open("1001");
        QVERIFY(deliver("active:1002"));
        QPointer<TSessionForm> hidden = form->FindSession("1002");
        QVERIFY(shown && hidden);
        Dialogs::Script::answer(QMessageBox::Ok); // the shut-out notice
        // The server shuts the client out with "close", and the client answers "LY:" before it is
        // done.
        server->sendLine("close").expectLine("LY:");
        QVERIFY(serverDone());
        QTRY_VERIFY(!shown && !hidden);
        QVERIFY(form->SessionList().isEmpty());

        // Signing in again starts with no windows and empty transcripts.
        server->accept().answerSignIn("LO:me,pw", "GR:", "AC:0,Junho,01033334444,V1,1001,0");
        // The same form connects a second time to the same server, whose script was extended
        // above. The message count of 1 below then shows that nothing of the first session's
        // windows was carried over.
        QVERIFY(form->connection()->Connect());
        QVERIFY(serverDone());
        QVERIFY(deliver("H:1001:new"));
        QCOMPARE(form->FindSession("1001")->transcript().size(), 1);
    }

    void disconnectInsideTheSaveDialog()
    {
        QVERIFY(signIn());
        QPointer<TSessionForm> window = open("1001");
        // The real dialog runs its nested loop; the connection ends inside it.
        bool dialogWasOpen = false;
        Dialogs::Script::answer(QMessageBox::Ok); // the shut-out notice
        // The times are matched: the dialog opens at once, the timer looks at 200 ms whether it is
        // there, and the connection ends at 500 ms. Should the order change, dialogWasOpen would
        // stay false.
        server->pause(500).sendLine("close").expectLine("LY:");
        // The window is the timer's context object, so the callback is dropped if the window has
        // been destroyed by then. No file is queued in the dialog script, which is what lets the
        // real dialog open.
        QTimer::singleShot(200, window, [&] { dialogWasOpen = modalIs<QFileDialog>(); });
        // Started from the event loop, so the test function goes on to its wait below while the
        // handler sits in the dialog's nested loop. The window is then destroyed with its own
        // handler still on the stack, which is the case under test.
        QTimer::singleShot(0, window, [&] { window->actSave->trigger(); });
        QTRY_VERIFY(!window);
        QVERIFY(dialogWasOpen);
        QVERIFY(serverDone());
        QVERIFY(form->SessionList().isEmpty());
        QCOMPARE(form->connection()->State.load(), Disconnected);
        // The dialog must go together with the window. One left open would block the main window
        // with no conversation behind it.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void disconnectInsideTheRechargeMessage()
    {
        // At -10 a send is refused with the recharge message, so this count brings up the box
        // without any earlier sends.
        QVERIFY(signIn(-10));
        QPointer<TSessionForm> window = open("1001");
        QSignalSpy recharge(named<QAction>(*form, "actMoney"), &QAction::triggered);
        window->SendText->setPlainText(u"x"_s);
        bool boxWasOpen = false;
        server->expectLine("RC:").pause(500).sendLine("close").expectLine("LY:");
        QTimer::singleShot(200, window, [&] {
            // Looked at before the answer is queued. An answer queued before the click would be
            // taken by the recharge box, which would close at once, and the connection would not
            // end inside it.
            boxWasOpen = modalIs<QMessageBox>();
            Dialogs::Script::answer(QMessageBox::Ok); // the shut-out notice, not this box
        });
        QTimer::singleShot(0, window, [&] { window->SendBtn->click(); });
        QTRY_VERIFY(!window);
        QVERIFY(boxWasOpen);
        QVERIFY(serverDone());
        // After the box rechargeRule() sees the action triggered once. Here the window is gone
        // when the box returns, so the handler has to stop there and touch neither the action nor
        // its own members.
        QCOMPARE(recharge.size(), 0); // the handler ended with its window
        QCOMPARE(form->connection()->State.load(), Disconnected);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestSessionForm>(argc, argv);
}
#include "tst_sessionform.moc"
