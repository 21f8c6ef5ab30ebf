/*
 * Checks the options dialog and the about box from the outside: captions, geometry, keyboard and
 * accessibility behaviour, and what is left in the settings, the player and the autostart entry
 * once the dialog closes. Some tests build a form directly on the stack; others open it through
 * TMainForm, whose call returns only after the form has closed, so their steps run from a timer
 * queued beforehand. Settings flow from the main form into the dialog and back on OK but not on
 * Cancel, while both ways of closing prepare the player. Message boxes go through the shared
 * Dialogs::Script: an answer is queued before the step that raises a box, and the record of shown
 * boxes is read afterwards.
 */
#include "client/options/TAboutForm.h"
#include "client/options/TOptionForm.h"
#include "client/shell/TMainForm.h"
#include "client/sound/ArrivalSoundPlayer.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};

// Asks the accessibility layer, as a screen reader would, so names derived from captions, group
// titles or labels count too, not just those set explicitly. A widget without an interface gives
// an empty string, which fails a comparison instead of dereferencing null.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

// Runs the options dialog of form; act works on it while it is shown.
void withOptions(TMainForm &form, const std::function<void(TOptionForm &)> &act)
{
    // Must be queued before the dialog opens: actOptionExecute blocks in the dialog's own event
    // loop, and that loop is what fires the timer. Capturing by reference is sound for the same
    // reason, as this function's locals live until the dialog has closed.
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = form.findChild<TOptionForm *>();
        QVERIFY(dialog && dialog->isVisible());
        act(*dialog);
        // Ends the modal loop when act has not closed the dialog itself. A failed check inside act
        // returns only from act, so this line also lets a failing test finish instead of hanging.
        if (dialog->isVisible())
            dialog->reject();
    });
    form.actOptionExecute();
}

// Leaves keepHistory and historyMonths at their defaults; okCopiesTheFieldsAndPreparesThePlayer
// relies on those being off and 12. Assigning the result to form.settings() replaces every field,
// so a test that needs another value sets it afterwards.
ClientSettings everythingOn()
{
    ClientSettings settings;
    settings.Autorun = true;
    settings.AutoLogin = true;
    settings.Alram = true;
    settings.AlramFile = u"Alarm.wav"_s;
    settings.Alramrepeat = true;
    return settings;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the slot it is named after. Because the class is declared in a source file, its moc
// output has to be included at the end.
class TestOptionForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so no queued answer or recorded box
    // carries over from one to the next.
    void init() { Dialogs::Script::clear(); }

    void controls_data()
    {
        // Geometry is relative to the parent widget, which is why controls in different groups can
        // share an origin such as (16, 24). The accessible name is the caption without its
        // mnemonic ampersand: "(&R)" is read as "(R)".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("accessibleName");

        QTest::newRow("GroupBox1") << u"GroupBox1"_s << u"로그인"_s << QRect(8, 8, 377, 81) << u"로그인"_s;
        QTest::newRow("autorun") << u"autorun"_s << u"로그인할 때 자동으로 실행(&R)"_s << QRect(16, 24, 241, 17)
                                 << u"로그인할 때 자동으로 실행(R)"_s;
        QTest::newRow("autologin") << u"autologin"_s << u"시작할 때 자동으로 로그인(&A)"_s << QRect(16, 48, 185, 17)
                                   << u"시작할 때 자동으로 로그인(A)"_s;
        QTest::newRow("Button1") << u"Button1"_s << u"확인"_s << QRect(223, 267, 75, 25) << u"확인"_s;
        QTest::newRow("Button2") << u"Button2"_s << u"취소"_s << QRect(309, 267, 75, 25) << u"취소"_s;
        QTest::newRow("GroupBox2") << u"GroupBox2"_s << u"알림"_s << QRect(6, 96, 379, 105) << u"알림"_s;
        QTest::newRow("alram") << u"alram"_s << u"새 메시지를 받으면 소리로 알림(&S)"_s << QRect(16, 24, 209, 17)
                               << u"새 메시지를 받으면 소리로 알림(S)"_s;
        // For the edit, the caption column holds its text, here the file name present before
        // setFields has been called. Its accessible name is the title of the group around it.
        QTest::newRow("alramfile") << u"alramfile"_s << u"Alarm.wav"_s << QRect(16, 48, 217, 21) << u"알림"_s;
        QTest::newRow("alrambtn") << u"alrambtn"_s << u"변경(&C)"_s << QRect(238, 46, 51, 25) << u"변경(C)"_s;
        QTest::newRow("alramplay") << u"alramplay"_s << u"&Play"_s << QRect(296, 46, 33, 25) << u"Play"_s;
        QTest::newRow("Button3") << u"Button3"_s << u"S&top"_s << QRect(330, 46, 33, 25) << u"Stop"_s;
        QTest::newRow("alramrepeat") << u"alramrepeat"_s << u"알림음 반복(&B)"_s << QRect(16, 80, 105, 17)
                                     << u"알림음 반복(B)"_s;
        QTest::newRow("historyGroup") << u"historyGroup"_s << u"대화 기록"_s << QRect(6, 206, 379, 55)
                                      << u"대화 기록"_s;
        QTest::newRow("keepHistory") << u"keepHistory"_s << u"대화 내용을 기록으로 남기기(&H)"_s
                                     << QRect(16, 24, 200, 17) << u"대화 내용을 기록으로 남기기(H)"_s;
        // A spin box has no caption of its own, so that column is empty and the accessible name
        // comes from label text.
        QTest::newRow("historyMonths") << u"historyMonths"_s << QString() << QRect(292, 21, 75, 23)
                                       << u"보관 기간(K):"_s;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(QString, accessibleName);

        // Declared before the dialog, so it is destroyed after the dialog that holds a pointer to
        // it.
        ArrivalSoundPlayer player;
        TOptionForm dialog(nullptr, {&player, u"http://127.0.0.1:1"_s, nullptr});
        QCOMPARE(dialog.windowTitle(), u"옵션"_s);
        QCOMPARE(dialog.size(), QSize(391, 296));
        auto *control = dialog.findChild<QWidget *>(name);
        QVERIFY(control);
        // Stays empty for a control that matches none of the casts, such as historyMonths, and so
        // equals the empty caption in that row.
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(control))
            text = box->title();
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            text = edit->text();
        QCOMPARE(text, caption);
        QCOMPARE(control->geometry(), geometry);
        // The leading colons reach the helper function; the local variable fetched above hides it
        // by name.
        QCOMPARE(::accessibleName(control), accessibleName);
    }

    void tabOrderAndReadOnlyFile()
    {
        ArrivalSoundPlayer player;
        TOptionForm dialog(nullptr, {&player, u"http://127.0.0.1:1"_s, nullptr});
        QVERIFY(dialog.alramfile->isReadOnly());
        // OK and Cancel come right after the login boxes, ahead of the sound controls, although
        // they sit at the bottom of the dialog.
        const QList<QWidget *> order{dialog.autorun,   dialog.autologin,   dialog.Button1,     dialog.Button2,
                                     dialog.alram,     dialog.alramrepeat, dialog.alramfile,   dialog.alrambtn,
                                     dialog.alramplay, dialog.Button3,     dialog.keepHistory, dialog.historyMonths};
        // The next control that Tab reaches, past the group boxes.
        const auto next = [](QWidget *widget) {
            // Steps at least once, so the starting widget is not returned as its own successor.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            return widget;
        };
        // Twelve controls give eleven neighbouring pairs; the step from the last control back to
        // the first is not compared.
        for (qsizetype i = 0; i + 1 < order.size(); ++i)
            QCOMPARE(next(order[i]), order[i + 1]);
    }

    // The rule follows the box however it changes: the mouse, the keyboard,
    // or an assistive technology calling the box's own actions.
    void soundControlsFollowAlram_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << u"mouse"_s;
        QTest::newRow("keyboard") << u"keyboard"_s;
        QTest::newRow("assistive technology") << u"toggle"_s;
    }

    void soundControlsFollowAlram()
    {
        QFETCH(QString, way);
        ArrivalSoundPlayer player;
        TOptionForm dialog(nullptr, {&player, u"http://127.0.0.1:1"_s, nullptr});
        ClientSettings settings = everythingOn();
        // Starts with the sound off, so the first change switches the dependent controls on and
        // the second switches them off again.
        settings.Alram = false;
        dialog.setFields(settings);
        dialog.show();
        // Keyboard focus is only granted in the active window, so the keyboard row would not reach
        // the box without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QList<QWidget *> following{dialog.alramfile, dialog.alramrepeat, dialog.alramplay, dialog.alrambtn};
        const auto change = [&] {
            if (way == u"mouse") {
                QTest::mouseClick(dialog.alram, Qt::LeftButton);
            } else if (way == u"keyboard") {
                dialog.alram->setFocus();
                QTest::keyClick(dialog.alram, Qt::Key_Space);
            } else {
                QAccessibleInterface *box = QAccessible::queryAccessibleInterface(dialog.alram);
                QAccessibleActionInterface *actions = box->actionInterface();
                QVERIFY(actions);
                // Confirms that the box offers the toggle action before it is invoked, so a
                // missing action fails here and not later as an unchanged box.
                QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                actions->doAction(QAccessibleActionInterface::toggleAction());
            }
        };
        for (QWidget *control : following)
            QVERIFY(!control->isEnabled());
        // Button3 is left out of the dependent list: it stays enabled whether or not the box is
        // ticked.
        QVERIFY(dialog.Button3->isEnabled());

        change();
        // Polls while running the event loop, so a change that is delivered only after the call
        // returns still counts.
        QTRY_VERIFY(dialog.alram->isChecked());
        for (QWidget *control : following)
            QVERIFY(control->isEnabled());
        change();
        QTRY_VERIFY(!dialog.alram->isChecked());
        for (QWidget *control : following)
            QVERIFY(!control->isEnabled());
        QVERIFY(dialog.Button3->isEnabled());
    }

    // No minimize or maximize button; centred on the desktop, not on its owner.
    void frameAndPlace()
    {
        TMainForm form(noUpdateCheck);
        // Puts the owner in the corner, so that centring on the owner and centring on the desktop
        // give different places.
        form.move(0, 0);
        withOptions(form, [](TOptionForm &dialog) {
            const Qt::WindowFlags flags = dialog.windowFlags();
            QVERIFY(flags & Qt::CustomizeWindowHint);
            QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            const QPoint desktop = dialog.screen()->availableGeometry().center();
            // Allows for integer rounding of both centres. On a 1920 by 1080 area the centre is
            // (959, 539); a frame centred at (960, 540) is 1 + 1 = 2 away and passes.
            QVERIFY((dialog.frameGeometry().center() - desktop).manhattanLength() <= 2);
        });
    }

    void okCopiesTheFieldsAndPreparesThePlayer()
    {
        TMainForm form(noUpdateCheck);
        form.settings() = everythingOn();
        // Userid has no control in the dialog. Its survival below shows that OK updates single
        // fields and does not replace the whole settings object.
        form.settings().Userid = "minji";
        withOptions(form, [](TOptionForm &dialog) {
            QVERIFY(dialog.autorun->isChecked());
            QCOMPARE(dialog.alramfile->text(), u"Alarm.wav"_s);
            dialog.autorun->setChecked(false);
            dialog.autologin->setChecked(false);
            dialog.alramrepeat->setChecked(false);
            QVERIFY(!dialog.keepHistory->isChecked());
            // The month count can be edited only while keepHistory is ticked, so the box is ticked
            // before the value is set.
            QVERIFY(!dialog.historyMonths->isEnabled());
            dialog.keepHistory->setChecked(true);
            QVERIFY(dialog.historyMonths->isEnabled());
            QCOMPARE(dialog.historyMonths->value(), 12);
            dialog.historyMonths->setValue(6);
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        });
        QVERIFY(form.settings().keepHistory);
        QCOMPARE(form.settings().historyMonths, 6);
        QVERIFY(!form.settings().Autorun);
        QVERIFY(!form.settings().AutoLogin);
        QVERIFY(form.settings().Alram);
        QVERIFY(!form.settings().Alramrepeat);
        QCOMPARE(form.settings().Userid, "minji"_ba);
        // The closed dialog must no longer be a child of the form, or later lookups by type could
        // find the stale one.
        QVERIFY(!form.findChild<TOptionForm *>());
        QCOMPARE(named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")->url(),
                 QUrl(u"http://127.0.0.1:8080/bell/Alarm.wav"_s));
        // The repeat box was cleared before OK, so the tone is prepared for a single play; with
        // repeat on, the Cancel test expects 100.
        QCOMPARE(named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")->playCount(), 1);
    }

    // The autostart entry follows the box when OK is pressed, not only at
    // the exit; Cancel leaves it as it was.
    void okWritesTheAutostartEntry_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("after");
        // Columns read as entry present at the start, box state set in the dialog, OK or Cancel,
        // entry present at the end. The second row therefore covers removal of an existing entry.
        QTest::newRow("ticked, OK") << false << true << true << true;
        QTest::newRow("unticked, OK") << true << false << true << false;
        QTest::newRow("ticked, Cancel") << false << true << false << false;
    }

    void okWritesTheAutostartEntry()
    {
        QFETCH(bool, before);
        QFETCH(bool, ticked);
        QFETCH(bool, ok);
        QFETCH(bool, after);
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QFile entry(config + u"/autostart/brastovel.desktop"_s);
        const QString ini = config + u"/Brastovel/Brastovel.ini"_s;
        entry.remove(); // what an earlier window saved at its end
        TMainForm form(noUpdateCheck);
        form.settings().Autorun = before;
        // When before is false the right-hand side is not evaluated and no file is made. When it
        // is true, opening for writing creates an empty entry, enough for a test of existence.
        QVERIFY(!before || (QDir().mkpath(config + u"/autostart"_s) && entry.open(QIODevice::WriteOnly)));
        entry.close();
        withOptions(form, [&](TOptionForm &dialog) {
            dialog.autorun->setChecked(ticked);
            QTest::mouseClick(ok ? dialog.Button1 : dialog.Button2, Qt::LeftButton);
        });
        QCOMPARE(entry.exists(), after);
        // The stored value is compared for the OK rows only; for Cancel the test checks just that
        // no entry appeared.
        if (ok)
            QCOMPARE(QSettings(ini, QSettings::IniFormat).value(u"Option/Autorun"_s).toString(),
                     after ? u"1"_s : u"0"_s);
        if (after) {
            QVERIFY(entry.open(QIODevice::ReadOnly));
            // Splitting into lines makes the match exact: a line ending in "Delay=50" would not
            // satisfy the expected "Delay=5", as a substring search would.
            const QList<QByteArray> lines = entry.readAll().split('\n');
            for (const QByteArray &line :
                 {QByteArray("Name[ko]=브라스토벨"), QByteArray("Icon=org.brastovel.Brastovel"),
                  QByteArray("X-GNOME-Autostart-Delay=5"), QByteArray("X-KDE-autostart-phase=2")})
                QVERIFY2(lines.contains(line), line.constData());
        }
    }

    void cancelChangesNoFieldButPreparesThePlayer()
    {
        TMainForm form(noUpdateCheck);
        form.settings() = everythingOn();
        // Loads a different tone and count first, so the values found at the end can only come
        // from closing the dialog.
        named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")
            ->prepare(QUrl(u"http://127.0.0.1:8080/bell/Other.wav"_s), 1);
        withOptions(form, [&form](TOptionForm &dialog) {
            for (QCheckBox *box : {dialog.autorun, dialog.autologin, dialog.alram, dialog.alramrepeat})
                box->setChecked(false);
            dialog.keepHistory->setChecked(true);
            // While the dialog is open the new name goes into its field, not into the settings, so
            // Cancel can still discard it.
            form.WebTextMessage(1, "Ding.wav");
            QCOMPARE(dialog.alramfile->text(), u"Ding.wav"_s);
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        });
        QCOMPARE(form.settings().AlramFile, u"Alarm.wav"_s);
        QVERIFY(form.settings().Autorun && form.settings().AutoLogin && form.settings().Alram
                && form.settings().Alramrepeat);
        QVERIFY(!form.settings().keepHistory);
        // The address is built from the kept setting, Alarm.wav, and not from Ding.wav, which the
        // field showed when Cancel was pressed. The count of 100 likewise follows the kept repeat
        // setting, not the cleared box.
        QCOMPARE(named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")->url(),
                 QUrl(u"http://127.0.0.1:8080/bell/Alarm.wav"_s));
        QCOMPARE(named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")->playCount(), 100);
    }

    void ringToneFromOutsideWhileOpen()
    {
        TMainForm form(noUpdateCheck);
        form.settings() = everythingOn();
        withOptions(form, [&form](TOptionForm &dialog) {
            // The name arrives as code page 949 bytes, here the pair C1 BE for one Hangul
            // syllable.
            form.WebTextMessage(1, "\xc1\xbe.wav"); // 종.wav
            QCOMPARE(dialog.alramfile->text(), u"종.wav"_s);
            form.WebTextMessage(1, "x.wav\xb0"); // not code page 949: the field keeps its name
            QCOMPARE(dialog.alramfile->text(), u"종.wav"_s);
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        });
        QCOMPARE(form.settings().AlramFile, u"종.wav"_s);
        // The same syllable leaves as percent-encoded UTF-8: the two incoming bytes C1 BE become
        // the three bytes EC A2 85.
        QCOMPARE(named<ArrivalSoundPlayer>(form, "WindowsMediaPlayer1")->url().toEncoded(),
                 "http://127.0.0.1:8080/bell/%EC%A2%85.wav"_ba);
    }

    void ringToneFromOutsideWhileClosed()
    {
        TMainForm form(noUpdateCheck);
        form.settings() = everythingOn();
        // With no dialog open the name is dropped, not stored. The dialog opened next fills its
        // field from the settings, so the dropped name does not turn up there either.
        form.WebTextMessage(1, "Ding.wav");
        QCOMPARE(form.settings().AlramFile, u"Alarm.wav"_s);
        withOptions(form, [](TOptionForm &dialog) { QCOMPARE(dialog.alramfile->text(), u"Alarm.wav"_s); });
    }

    void playTestFailureIsReported()
    {
        ArrivalSoundPlayer player;
        // Nothing listens there, so the tone cannot be fetched.
        TOptionForm dialog(nullptr, {&player, u"http://127.0.0.1:1"_s, nullptr});
        dialog.setFields(everythingOn());
        dialog.show();
        // Queued before the click, so the answer is ready whenever the failure is reported.
        Dialogs::Script::answer(QMessageBox::Ok);
        QTest::mouseClick(dialog.alramplay, Qt::LeftButton);
        // One play although everythingOn turns repeat on: the test button ignores that setting.
        QCOMPARE(player.playCount(), 1);
        QCOMPARE(player.url(), QUrl(u"http://127.0.0.1:1/bell/Alarm.wav"_s));
        // The failure arrives asynchronously from the network, so the test waits up to ten seconds
        // for the box.
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs::Script::shown().size(), 1, 10000);
        const Dialogs::Shown shown = Dialogs::Script::shown().constFirst();
        // Says what failed, naming the file, and what to do.
        QVERIFY2(
            shown.text.startsWith(u"알림음을 재생할 수 없습니다.\n알림음 파일 http://127.0.0.1:1/bell/Alarm.wav을(를) "
                                  u"받을 수 없습니다. 인터넷 연결을 확인하거나 다른 알림음을 고르십시오."_s),
            qPrintable(shown.text));
        QCOMPARE(shown.icon, Dialogs::Icon::Critical);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dialog.isVisible());
    }

    // An unusable WebHost is named when the tone is asked for; nothing is fetched.
    void playWithUnusableWebHost()
    {
        InstallationSettings installation;
        installation.webHost = u"=x"_s;
        installation.problems = {{u"WebHost"_s, u"=x"_s}};
        Dialogs::Script::answer(QMessageBox::Ok); // the notice at start
        TMainForm form(noUpdateCheck, installation);
        form.settings() = everythingOn();
        // Drops the start notice from the record, so the count of 1 below covers only the box
        // raised by the play button. It has to come before the next answer is queued.
        Dialogs::Script::clear();
        Dialogs::Script::answer(QMessageBox::Ok);
        withOptions(form, [](TOptionForm &dialog) { QTest::mouseClick(dialog.alramplay, Qt::LeftButton); });
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        // The second part is produced by the same notice function from the same problem entry, so
        // rewording that notice does not break this test.
        QCOMPARE(shown[0].text,
                 u"알림음을 재생할 수 없습니다.\n"_s + InstallationSettings::notice(installation.problems[0]));
    }

    void aboutBox()
    {
        TMainForm form(noUpdateCheck);
        // Becomes null by itself when the form is destroyed, which makes the check after the
        // trigger possible. It is declared outside the lambda to outlive it.
        QPointer<TAboutForm> first;
        QTimer::singleShot(0, &form, [&] {
            first = form.findChild<TAboutForm *>();
            QVERIFY(first && first->isVisible());
            QCOMPARE(first->windowTitle(), u"Brastovel에 대하여..."_s);
            QCOMPARE(first->size(), QSize(347, 197));
            QCOMPARE(first->spSkinStdLabel3->text(), u"Brastovel Messenger"_s);
            QCOMPARE(first->spSkinStdLabel1->text(), u"Brastovel - 1.0.1.2"_s);
            QCOMPARE(first->spSkinStdLabel2->text(), u"저작권 ⓒ Brastovel. 모든 권리 보유."_s);
            QCOMPARE(first->spSkinLinkImage1->geometry(), QRect(8, 8, 216, 49));
            // An icon may return a smaller pixmap than requested, so equal sizes show that the
            // image really fills the banner.
            QCOMPARE(first->spSkinLinkImage1->icon().pixmap(216, 49).size(), QSize(216, 49));
            QCOMPARE(accessibleName(first->spSkinLinkImage1), u"Brastovel 홈페이지"_s);
            QCOMPARE(accessibleName(first->spSkinButton1), u"확인"_s);
            QCOMPARE(first->spSkinButton1->geometry(), QRect(136, 160, 75, 25));
            QTest::mouseClick(first->spSkinButton1, Qt::LeftButton);
        });
        named<QAction>(form, "actAbout")->trigger();
        QVERIFY(!first); // freed after closing
        QVERIFY(!form.findChild<TAboutForm *>());
    }

    // A home page the desktop cannot open is reported; the box stays.
    void bannerThatCannotOpenIsReported()
    {
        // The unclosed bracket makes the host invalid, so opening fails without any browser being
        // started.
        TAboutForm box(nullptr, QUrl(u"http://[bad"_s));
        box.show();
        Dialogs::Script::answer(QMessageBox::Ok);
        QTest::mouseClick(box.spSkinLinkImage1, Qt::LeftButton);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        // Only the start and the end of the text are fixed; what stands between them is left open.
        QVERIFY2(shown[0].text.startsWith(u"홈페이지 "_s), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.endsWith(u"을(를) 열 수 없습니다. 기본 웹 브라우저가 설정되어 있는지 확인하십시오."_s),
                 qPrintable(shown[0].text));
        QVERIFY(box.isVisible());
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestOptionForm>(argc, argv);
}
#include "tst_optionform.moc"
