/*
 * Drives the real main window through its named actions, connection, tray icon and settings, and
 * checks what the user, the server and the settings file get from it. Message boxes are answered
 * from Dialogs::Script, which also records them, and a ScriptedServer plays the other end of the
 * connection. The form signs out and writes its settings when it is destroyed, so slots that check
 * this put it in an inner scope and look afterwards. Slots that end the application's event loop
 * either restore it or stand last.
 */
#include "client/contacts/ContactTree.h"
#include "client/messaging/TBRV.h"
#include "client/shell/SettingsStore.h"
#include "client/shell/TMainForm.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "common/ui/Application.h"
#include "common/ui/ClickLabel.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};

// A menu as captions, "-" for a separator.
QStringList captions(const QList<QAction *> &actions)
{
    // Separators stay in the list, so a comparison fixes the grouping of a menu as well as its
    // order.
    QStringList result;
    for (const QAction *action : actions)
        result.append(action->isSeparator() ? u"-"_s : action->text());
    return result;
}

// QCoreApplication::exit() outside exec() leaves every later event loop
// returning at once until exec() runs again; the tests go on afterwards.
void resetAfterExit()
{
    // exit() has to be called from inside a running loop, so a timer of 0 ms calls it as soon as
    // exec() has started. exec() clears the earlier exit on entry and then returns at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

// QtTest runs the slots in the order they are declared here. They share one application object,
// one Dialogs::Script and one settings location, so what a slot leaves behind in these can reach
// the next.
class TestMainForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each slot and again before each data row, so neither recorded boxes nor unused
    // answers carry over into the next count.
    void init() { Dialogs::Script::clear(); }

    void window()
    {
        TMainForm form(noUpdateCheck);
        QCOMPARE(form.windowTitle(), u"Brastovel"_s);
        QCOMPARE(named<ClickLabel>(form, "idState")->text(), u"로그인 하십시오."_s);
        QCOMPARE(form.connection()->State.load(), Disconnected);
        QVERIFY(!form.quitting());
        // The path ends in a slash, so a file name can be appended to it directly.
        QVERIFY(form.exeDir().endsWith(QLatin1Char('/')));
        QCOMPARE(form.exeDir(), QCoreApplication::applicationDirPath() + u"/"_s);
        // The timer has its interval of 5 seconds from the start but does not run while the form
        // is disconnected.
        QVERIFY(!named<QTimer>(form, "PingTimer")->isActive());
        QCOMPARE(named<QTimer>(form, "PingTimer")->interval(), 5000);
    }

    void menus()
    {
        TMainForm form(noUpdateCheck);
        QCOMPARE(captions(form.menuBar()->actions()),
                 (QStringList{u"파일(&F)"_s, u"대화상대(&C)"_s, u"그룹전송(&M)"_s, u"도움말(&H)"_s}));
        const QList<QAction *> top = form.menuBar()->actions();
        // The indices follow the order of the menu bar compared above. That comparison ends the
        // slot unless there are exactly four menus, so top[0] to top[3] exist.
        QCOMPARE(captions(top[0]->menu()->actions()),
                 (QStringList{u"로그인(&I)"_s, u"로그아웃(&N)"_s, u"-"_s, u"충전하기(&M)"_s, u"옵션(&O)"_s, u"-"_s,
                              u"종료(&X)"_s}));
        QCOMPARE(captions(top[1]->menu()->actions()),
                 (QStringList{u"메시지 보내기(&S)"_s, u"-"_s, u"대화상대 추가(&A)"_s, u"대화상대 등록정보(&R)"_s,
                              u"대화상대 삭제(&D)"_s, u"-"_s, u"새 그룹 만들기(&N)"_s, u"그룹이름 바꾸기(&R)"_s,
                              u"그룹 삭제(&D)"_s}));
        QCOMPARE(captions(top[2]->menu()->actions()), QStringList{u"그룹전송(&G)"_s});
        QCOMPARE(captions(top[3]->menu()->actions()),
                 (QStringList{u"도움말(&H)"_s, u"-"_s, u"Brastovel에 대하여...(&A)"_s}));
        QCOMPARE(captions(named<QMenu>(form, "spGroup")->actions()),
                 (QStringList{u"새 그룹 만들기(&N)"_s, u"-"_s, u"그룹이름 바꾸기(&R)"_s, u"그룹 삭제(&D)"_s}));
        QCOMPARE(captions(named<QMenu>(form, "spUser")->actions()),
                 (QStringList{u"메시지 보내기(&S)"_s, u"-"_s, u"대화상대 등록정보(&R)"_s, u"대화상대 추가(&A)"_s,
                              u"대화상대 삭제(&D)"_s, u"-"_s, u"알림 끄기(&M)"_s}));
        QCOMPARE(captions(named<QMenu>(form, "spTray")->actions()),
                 (QStringList{u"Brastovel 열기(&O)"_s, u"-"_s, u"종료(&X)"_s}));
        // Compares pointers: the tray icon has to use this very menu, not another with the same
        // entries.
        QCOMPARE(named<QSystemTrayIcon>(form, "spTrayIcon1")->contextMenu(), named<QMenu>(form, "spTray"));
        QCOMPARE(named<QAction>(form, "actClose")->text(), u"닫기(&C)"_s);
    }

    void connectionHandlersBound()
    {
        TMainForm form(noUpdateCheck);
        TBRV &c = *form.connection();
        // As a child of the form the connection is deleted with it.
        QCOMPARE(c.parent(), &form);
        // Each handler has to equal one built here from this form and the method named, so binding
        // an event to a different method is noticed even where both take the same arguments.
        QVERIFY(c.OnConnect == TNotifyEvent::of(&form, &TMainForm::ConnectionConnect));
        QVERIFY(c.OnDisconnect == TNotifyEvent::of(&form, &TMainForm::ConnectionDisconnect));
        QVERIFY(c.OnLogin_Ok == TAckEvent::of(&form, &TMainForm::ConnectionLogin_Ok));
        QVERIFY(c.OnLogin_NotOk == TLineEvent::of(&form, &TMainForm::ConnectionLogin_NotOk));
        QVERIFY(c.OnShutOut == TLineEvent::of(&form, &TMainForm::ConnectionShutOut));
        QVERIFY(c.OnActiveGroupList == TLineEvent::of(&form, &TMainForm::ConnectionActiveGroupList));
        QVERIFY(c.OnActiveList == TLineEvent::of(&form, &TMainForm::ConnectionActiveList));
        QVERIFY(c.OnCheckMoney == TLineEvent::of(&form, &TMainForm::ConnectionCheckMoney));
        QVERIFY(c.OnMessage == TLineEvent::of(&form, &TMainForm::ConnectionMessage));
        QVERIFY(c.OnActiveMessage == TLineEvent::of(&form, &TMainForm::ConnectionActiveMessage));
        QVERIFY(c.OnGroupAdd == TLineEvent::of(&form, &TMainForm::ConnectionGroupAdd));
        QVERIFY(c.OnUserAdd == TLineEvent::of(&form, &TMainForm::ConnectionUserAdd));
        QVERIFY(c.OnThreadDisconnect == TNotifyEvent::of(&form, &TMainForm::ConnectionThreadDisconnect));
        // The main window leaves these two events without a handler.
        QVERIFY(!c.OnPing);
        QVERIFY(!c.OnExpire);
    }

    void connectionEventsReachTheWindow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("R:ak") << QByteArray("R:ak");
        // The rows are named after the start of a line, while the line sent can be longer: here it
        // is R:nus.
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
        // Queued for every row, though not every line shows a box; init() drops an answer that was
        // not used.
        Dialogs::Script::answer(QMessageBox::Ok); // refusal and shut-out show a box
        ScriptedServer server;
        TMainForm form(noUpdateCheck);
        form.connection()->Host = u"127.0.0.1"_s;
        form.connection()->Port = server.port();
        // The script is in place before Connect(), so the server has its line ready for the new
        // connection.
        server.accept().sendLine(line);
        QVERIFY(form.connection()->Connect());
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
        // waitDone() tells that the server has finished its script, not that the client has
        // handled the line, so Msg is polled while events run.
        QTRY_COMPARE(form.connection()->Msg, line);
    }

    void destructionSignsOut()
    {
        // Declared outside the inner scope, so it outlives the form and can still receive what the
        // form sends while it is destroyed.
        ScriptedServer server;
        {
            TMainForm form(noUpdateCheck);
            form.connection()->Host = u"127.0.0.1"_s;
            form.connection()->Port = server.port();
            QVERIFY(form.connection()->Connect());
        }
        // A sign-in line is LO: with the id and password separated by a comma. Neither was set
        // here, which leaves LO:, with both parts empty. LX: and the closing of the connection
        // then have to come from the form's destruction.
        server.accept().expectLine("LO:,").expectLine("LX:").expectClosed();
        QVERIFY2(server.waitDone(), qPrintable(server.error()));
    }

    void componentsFoundByName()
    {
        TMainForm form(noUpdateCheck);
        // Each component is paired with the name it must bear, written out again, so that the loop
        // below can treat lookups by type and the results of accessors alike.
        const std::pair<QObject *, QString> components[] = {
            {named<ContactTree>(form, "TVuserlist"), u"TVuserlist"_s},
            {named<ClickLabel>(form, "idState"), u"idState"_s},
            {named<ClickLabel>(form, "spSkinStatusPanel1"), u"spSkinStatusPanel1"_s},
            {named<QWidget>(form, "Logopanel"), u"Logopanel"_s},
            {named<QLabel>(form, "Image1"), u"Image1"_s},
            {form.menuBar(), u"MainMenu1"_s},
            {named<QMenu>(form, "spGroup"), u"spGroup"_s},
            {named<QMenu>(form, "spUser"), u"spUser"_s},
            {named<QMenu>(form, "spTray"), u"spTray"_s},
            {named<QSystemTrayIcon>(form, "spTrayIcon1"), u"spTrayIcon1"_s},
            {named<QTimer>(form, "PingTimer"), u"PingTimer"_s},
            {named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1"), u"WindowsMediaPlayer1"_s},
            {form.connection(), u"Connection"_s},
            {named<QAction>(form, "actLogin"), u"actLogin"_s},
            {named<QAction>(form, "actLogout"), u"actLogout"_s},
            {named<QAction>(form, "actClose"), u"actClose"_s},
            {named<QAction>(form, "actAddUser"), u"actAddUser"_s},
            {named<QAction>(form, "actNewGroup"), u"actNewGroup"_s},
            {named<QAction>(form, "actMoney"), u"actMoney"_s},
            {named<QAction>(form, "actHelp"), u"actHelp"_s},
            {named<QAction>(form, "actMemberInfo"), u"actMemberInfo"_s},
            {named<QAction>(form, "actGroupSend"), u"actGroupSend"_s},
            {named<QAction>(form, "actRenameGroup"), u"actRenameGroup"_s},
            {named<QAction>(form, "actDeleteGroup"), u"actDeleteGroup"_s},
            {named<QAction>(form, "actSendText"), u"actSendText"_s},
            {named<QAction>(form, "actDeleteUser"), u"actDeleteUser"_s},
            {named<QAction>(form, "actOption"), u"actOption"_s},
            {named<QAction>(form, "actExit"), u"actExit"_s},
            {named<QAction>(form, "actRestore"), u"actRestore"_s},
            {named<QAction>(form, "actAbout"), u"actAbout"_s},
        };
        QCOMPARE(form.objectName(), u"TMainForm"_s);
        for (const auto &[component, name] : components) {
            // Checked first, so a missing component is reported by its name.
            QVERIFY2(component, qPrintable(name));
            // The search returns every descendant with this name, so a second object of the same
            // name fails here just as a missing one does.
            QCOMPARE(form.findChildren<QObject *>(name), QList<QObject *>{component});
        }
    }

    // Read back from the file the destruction wrote, not from the store.
    void destructionSavesTheSettings()
    {
        const SettingsLocation location = SettingsLocation::forCurrentUser();
        {
            TMainForm form(noUpdateCheck);
            // Read while the form is alive: PID and HWND are in the file for just that long, and
            // the checks after the scope require both to be gone.
            QSettings during(location.iniPath, QSettings::IniFormat);
            QCOMPARE(during.value(u"PID"_s).toString(), QString::number(QCoreApplication::applicationPid()));
            QCOMPARE(during.value(u"HWND"_s).toString(), QString::number(form.winId()));

            // As the login and options dialogs leave them.
            form.settings().SavePassword = true;
            form.settings().Userid = "user01";
            form.settings().Password = "secret";
            form.settings().Alramrepeat = false;
            // Has to come back as the width 300 and height 480 in the file.
            form.resize(300, 480);
        }
        // Opened after the scope has ended, since the form's destructor does the writing.
        QSettings after(location.iniPath, QSettings::IniFormat);
        QVERIFY(!after.contains(u"HWND"_s));
        QVERIFY(!after.contains(u"PID"_s));
        // Unlike PID and HWND, the program's path stays in the file after the end.
        QCOMPARE(after.value(u"PATH"_s).toString(), QCoreApplication::applicationFilePath());
        QCOMPARE(after.value(u"Option/Width"_s).toString(), u"300"_s);
        QCOMPARE(after.value(u"Option/Height"_s).toString(), u"480"_s);
        QVERIFY(after.value(u"Option/Password"_s).toString() != u"secret"_s); // enciphered

        // A store of its own, so the values make the whole way through the file. Both strings have
        // to agree with the keys the form wrote with, or Userid and Password would not read back
        // as user01 and secret.
        SettingsStore store(location, "qpvnrgwhaezcmyx", "lbjxhwqvecunpgz");
        ClientSettings loaded;
        // LoadSettings() needs a window and a player to work on; these take the place of the
        // destroyed form's.
        QWidget window;
        ArrivalSoundPlayer player;
        store.LoadSettings(loaded, window, player, u"http://127.0.0.1:1"_s, 1);
        QCOMPARE(loaded.Userid, QByteArray("user01"));
        QCOMPARE(loaded.Password, QByteArray("secret"));
        QVERIFY(loaded.SavePassword);
        QVERIFY(!loaded.Alramrepeat);
    }

    // The end of the session is a confirmed exit; the destruction then saves.
    void terminationSignalEndsTheProgram_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void terminationSignalEndsTheProgram()
    {
        QFETCH(int, signalNumber);
        TMainForm form(noUpdateCheck);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.quitting());
        ::raise(signalNumber);
        // Polled while events run, since the exit need not be complete when raise() returns.
        QTRY_VERIFY(form.quitting());
        QVERIFY(!form.isVisible());
        QVERIFY(Dialogs::Script::shown().isEmpty()); // no question asked
        // The next row and the later slots wait in event loops of their own, which would otherwise
        // return at once.
        resetAfterExit();
    }

    void minimizingGoesToTheTray()
    {
        TMainForm form(noUpdateCheck);
        // Replaces the form's question whether there is a tray. The machines the tests run on have
        // none, so without this the form would be minimized instead of hidden.
        form.setTrayAvailable([] { return true; });
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.showMinimized();
        // Polled, because the change of window state reaches the form as an event.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.quitting());
        QVERIFY(named<QSystemTrayIcon>(form, "spTrayIcon1")->isVisible());

        named<QAction>(form, "actRestore")->trigger();
        QTRY_VERIFY(form.isVisible());
        // The form was minimized before it was hidden, so merely showing it again would not be
        // enough.
        QVERIFY(!form.isMinimized());
    }

    // A tray host that starts after the client gets the icon, and the window
    // hides there only while it is; a host that goes gives the window back.
    void trayHostComesAndGoes()
    {
        // Captured by reference below, so the slot can switch the tray on and off while the form
        // lives. Declared before the form, it is also destroyed after it.
        bool tray = false;
        TMainForm form(noUpdateCheck);
        form.setTrayAvailable([&] { return tray; });
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSystemTrayIcon *icon = named<QSystemTrayIcon>(form, "spTrayIcon1");
        QVERIFY(!icon->isVisible());

        tray = true;
        // Nothing here tells the form about the change. It has to notice by itself within the 5
        // seconds that QTRY_VERIFY waits by default.
        QTRY_VERIFY(icon->isVisible());
        // close() returns false because the form refuses the close event and hides instead.
        QVERIFY(!form.close());
        QTRY_VERIFY(form.isHidden());

        tray = false;
        QTRY_VERIFY(!form.isHidden());
        // The window returns to the taskbar minimized rather than opening in front of the user.
        QVERIFY(form.isMinimized());
        QVERIFY(!icon->isVisible());
        // Closing now keeps it on the taskbar.
        form.showNormal();
        QVERIFY(!form.close());
        QTRY_VERIFY(form.isMinimized());
        QVERIFY(!form.isHidden());
        QVERIFY(!form.quitting());
    }

    // What a second start of the program asks for: the window in front,
    // wherever it was, and nothing else changed.
    void secondStartShowsTheWindow_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("hidden in the tray") << u"tray"_s;
        QTest::newRow("minimized") << u"minimized"_s;
        QTest::newRow("maximized, then minimized") << u"maximized"_s;
    }

    void secondStartShowsTheWindow()
    {
        QFETCH(QString, where);
        TMainForm form(noUpdateCheck);
        // Only the first row has a tray, so the same close() below hides the form there and
        // minimizes it in the other two.
        form.setTrayAvailable([&] { return where == u"tray"_s; });
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (where == u"maximized"_s)
            form.showMaximized();
        QVERIFY(!form.close());
        QTRY_VERIFY(where == u"tray"_s ? form.isHidden() : form.isMinimized());

        // Called directly, so no second process has to be started. The request must work from the
        // hidden and from the minimized state alike.
        form.WebTextMessage(2, {});
        QTRY_VERIFY(form.isVisible() && !form.isMinimized());
        // A window that was maximized before it was minimized has to come back maximized, and the
        // other two rows must not become so.
        QCOMPARE(form.isMaximized(), where == u"maximized"_s);
        QVERIFY(!form.quitting());
        QVERIFY(Dialogs::Script::shown().isEmpty());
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
        QVERIFY(!form.quitting());

        named<QAction>(form, "actRestore")->trigger();
        QTRY_VERIFY(!form.isMinimized());
        // The menu's action has to end like the close() above: minimized, with the program still
        // running.
        named<QAction>(form, "actClose")->trigger();
        QTRY_VERIFY(form.isMinimized());
        QCOMPARE(quitting.size(), 0);
    }

    void exitAnsweredNo()
    {
        TMainForm form(noUpdateCheck);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        // Queued before the trigger, because the question is asked and answered inside it.
        Dialogs::Script::answer(QMessageBox::No);

        named<QAction>(form, "actExit")->trigger();

        // Complete by now: trigger() has returned, so the question has been answered.
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, u"Brastovel을 종료 하시겠습니까?"_s);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        QVERIFY(!form.quitting());
        QTest::qWait(50);
        QCOMPARE(quitting.size(), 0);
    }

    void unusableCipherKeyIsReportedOnceAndTheRestSaved()
    {
        using namespace Qt::StringLiterals;
        InstallationSettings installation;
        // 16 characters, one more than the 15 bytes that the message below allows for a key.
        installation.useridKey = "0123456789abcdef";
        // Queued before the form exists, because the box already appears in its constructor.
        Dialogs::Script::answer(QMessageBox::Ok);
        {
            TMainForm form(noUpdateCheck, installation);
            const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
            QCOMPARE(shown[0].text, u"installation.ini의 UseridKey 값은 암호화 키로 쓸 수 없습니다. 키는 15바이트 "
                                    u"이하의 영문, 숫자, 기호여야 합니다. 아이디와 암호는 저장되지 않습니다."_s);
            // Userid and Password are set although they cannot be enciphered, to show that they
            // stay out of the file, while AlramFile shows that the other settings are still
            // written.
            form.settings().Userid = "user01";
            form.settings().Password = "secret";
            form.settings().SavePassword = true;
            form.settings().AlramFile = u"Other.wav"_s;
        }
        // The record has not been cleared since, so a second report during the destruction would
        // make this 2.
        QCOMPARE(Dialogs::Script::shown().size(), 1); // not again at the end

        const QSettings ini(SettingsLocation::forCurrentUser().iniPath, QSettings::IniFormat);
        // An absent key and an empty value both read as an empty string, so either passes here.
        // For HWND and PID, isValid() demands that the key itself is gone.
        QCOMPARE(ini.value(u"Option/Userid"_s).toString(), QString());
        QCOMPARE(ini.value(u"Option/Password"_s).toString(), QString());
        QCOMPARE(ini.value(u"Option/AlramFile"_s).toString(), u"Other.wav"_s);
        QVERIFY(!ini.value(u"HWND"_s).isValid());
        QVERIFY(!ini.value(u"PID"_s).isValid());
    }

    // Last: it ends the application's event loop.
    void exitAnsweredYes()
    {
        TMainForm form(noUpdateCheck);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Dialogs::Script::answer(QMessageBox::Yes);
        // Runs the action once exec() below has started, since the exit has to end a running loop
        // to be seen in its result.
        QTimer::singleShot(0, named<QAction>(form, "actExit"), &QAction::trigger);
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); }); // only if the exit failed
        // 0 comes from the confirmed exit. If that fails, the timer above ends the loop after 5
        // seconds with 1, so the slot fails instead of hanging.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(form.quitting());
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestMainForm>(argc, argv);
}
#include "tst_mainform.moc"
