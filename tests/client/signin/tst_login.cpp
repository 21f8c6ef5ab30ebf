/*
 * Tests the login dialog by itself, with no server and no main window. Each case builds a fresh
 * Dialog, sets its public fields or sends them real key and mouse events, and then reads the
 * widgets back. Pages the dialog wants to open end up in a list instead of a browser, so their
 * addresses and order can be compared. Cases that depend on focus or visibility show the window
 * and wait for it first, because focus only settles in a window that is up.
 */
#include "client/signin/TLogin.h"
#include "common/ui/ClickLabel.h"
#include "tests/support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The callback holds the address of this struct, so a Dialog has to stay where it was built.
struct Dialog
{
    // Declared ahead of the login so that the list exists before the callback can run and outlives
    // the dialog.
    QList<QUrl> opened;
    TLogin login{u"http://web.test"_s, [this](const QUrl &url) { opened.append(url); }};
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noMinimizeOrMaximize()
    {
        // With CustomizeWindowHint Qt stops adding the default title bar buttons, so the close
        // button is there only because it is asked for explicitly.
        Dialog d;
        const Qt::WindowFlags flags = d.login.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
    }

    void checkBoxRules_data()
    {
        // Start: both boxes long enough, both check marks set; then one edit.
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled"); // both boxes
        QTest::addColumn<bool>("autoLoginChecked");
        QTest::addColumn<bool>("saveChecked");

        // Three bytes is the shortest text that still counts as long enough, in both boxes.
        QTest::newRow("three bytes each") << u"abc"_s << u"xyz"_s << true << true << true;
        // The two boxes differ: a short user id only greys the check marks out, while a short
        // password in the next row also takes them off.
        QTest::newRow("two-char user id only disables") << u"ab"_s << u"secret"_s << false << true << true;
        QTest::newRow("two-char password clears") << u"user01"_s << u"ab"_s << false << false << false;
        // The length is measured in bytes of code page 949, not in characters. The syllable takes
        // two bytes there and is too short; in UTF-8 it would take three and pass.
        QTest::newRow("one syllable is two bytes") << u"user01"_s << u"가"_s << false << false << false;
        QTest::newRow("two syllables are four bytes") << u"가나"_s << u"secret"_s << true << true << true;
    }

    void checkBoxRules()
    {
        QFETCH(QString, userid);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        QFETCH(bool, autoLoginChecked);
        QFETCH(bool, saveChecked);

        // The marks go on only after both texts are long enough, so a mark missing at the end was
        // cleared by the edit and not by the setup.
        Dialog d;
        d.login.Userid->setText(u"user01"_s);
        d.login.Password->setText(u"secret"_s);
        d.login.savepassword->setChecked(true);
        d.login.AutoLogin->setChecked(true);
        d.login.Userid->setText(userid);
        d.login.Password->setText(password);

        QCOMPARE(d.login.AutoLogin->isEnabled(), enabled);
        QCOMPARE(d.login.savepassword->isEnabled(), enabled);
        QCOMPARE(d.login.AutoLogin->isChecked(), autoLoginChecked);
        QCOMPARE(d.login.savepassword->isChecked(), saveChecked);
    }

    void passwordShownAsStars()
    {
        Dialog d;
        // Three characters, though five bytes in code page 949: the stars count characters, unlike
        // the check box rule.
        d.login.Password->setText(u"비밀1"_s);
        QCOMPARE(d.login.Password->displayText(), u"***"_s);
    }

    void controlsFoundByName()
    {
        Dialog d;
        const QStringList names{u"Userid"_s,  u"Password"_s, u"AutoLogin"_s, u"savepassword"_s, u"btnOK"_s,
                                u"Button2"_s, u"Label1"_s,   u"Label2"_s,    u"NewMember"_s,    u"FindMember"_s};
        for (const QString &name : names)
            QVERIFY2(d.login.findChild<QWidget *>(name), qPrintable(name));
        // A name on the wrong widget would pass the loop above, so the password box is also
        // compared with the public field, and its label must hand the focus to that same box.
        QCOMPARE(d.login.findChild<QLineEdit *>(u"Password"_s), d.login.Password);
        QCOMPARE(d.login.findChild<QLabel *>(u"Label2"_s)->buddy(), d.login.Password);
    }

    void autoLoginChecksSavePassword()
    {
        Dialog d;
        // A disabled check box ignores clicks, so both texts have to be long enough before the
        // mouse is used.
        d.login.Userid->setText(u"user01"_s);
        d.login.Password->setText(u"secret"_s);
        QTest::mouseClick(d.login.AutoLogin, Qt::LeftButton);
        QVERIFY(d.login.savepassword->isChecked());
        // The user may still take the save mark off.
        QTest::mouseClick(d.login.savepassword, Qt::LeftButton);
        QVERIFY(!d.login.savepassword->isChecked());
        QVERIFY(d.login.AutoLogin->isChecked());
    }

    void enterSignsInOnlyFromPassword()
    {
        Dialog d;
        d.login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.login));
        d.login.Userid->setFocus();
        QTest::keyClick(d.login.Userid, Qt::Key_Return);
        QVERIFY(d.login.isVisible());
        // Rejected is also the result of a dialog that has not finished yet, so this value means
        // something only together with the visibility check before it.
        QCOMPARE(d.login.result(), int(QDialog::Rejected));
        QTest::keyClick(d.login.Password, Qt::Key_Return);
        QVERIFY(!d.login.isVisible());
        QCOMPARE(d.login.result(), int(QDialog::Accepted));
    }

    void activationFocusesPasswordWhenUseridFilled()
    {
        Dialog d;
        // The user id is filled in before the window is shown, because the focus is chosen when
        // the window becomes active.
        d.login.Userid->setText(u"user01"_s);
        d.login.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.login));
        QCOMPARE(QApplication::focusWidget(), d.login.Password);
    }

    void refusesWhatCannotBeStored()
    {
        Dialog d;
        d.login.Userid->setFocus();
        QTest::keyClicks(d.login.Userid, u"ab"_s);
        d.login.Userid->insert(u"😀"_s); // what an input method would commit
        QTest::keyClicks(d.login.Userid, u"c"_s);
        // The emoji is dropped on its own: what was typed before it stays, and the box goes on
        // taking input after it.
        QCOMPARE(d.login.Userid->text(), u"abc"_s);
        // This fills the password box exactly to its limit, so the next key has no room and the
        // length stays at 128.
        d.login.Password->setText(QString(128, u'x'));
        QTest::keyClicks(d.login.Password, u"y"_s);
        QCOMPARE(d.login.Password->text().size(), 128);
    }

    void linksOpenWebHostPages()
    {
        Dialog d;
        QTest::mouseClick(d.login.NewMember, Qt::LeftButton);
        QTest::mouseClick(d.login.FindMember, Qt::LeftButton);
        QCOMPARE(d.opened,
                 (QList<QUrl>{QUrl(u"http://web.test/zuserform.asp"_s), QUrl(u"http://web.test/zuserchk.asp"_s)}));
        QCOMPARE(d.login.windowTitle(), u"Brastovel 로그인"_s);
    }

    // Tab goes through the controls in their order and on to both links;
    // Enter or Space on a link opens its page.
    void linksByKeyboard_data()
    {
        // Counted from Button2, the last control of the walk: one Tab reaches NewMember, two reach
        // FindMember.
        QTest::addColumn<int>("tabsFromCancel");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("page");
        QTest::newRow("sign-up, Enter") << 1 << int(Qt::Key_Return) << u"http://web.test/zuserform.asp"_s;
        QTest::newRow("sign-up, Space") << 1 << int(Qt::Key_Space) << u"http://web.test/zuserform.asp"_s;
        QTest::newRow("find, Enter") << 2 << int(Qt::Key_Return) << u"http://web.test/zuserchk.asp"_s;
        QTest::newRow("find, Space") << 2 << int(Qt::Key_Space) << u"http://web.test/zuserchk.asp"_s;
    }

    void linksByKeyboard()
    {
        QFETCH(int, tabsFromCancel);
        QFETCH(int, key);
        QFETCH(QString, page);
        Dialog d;
        d.login.show();
        QApplication::setActiveWindow(&d.login);
        QVERIFY(QTest::qWaitForWindowActive(&d.login));
        // The starting point is fixed here, since the dialog picks its own focus when it is
        // activated.
        d.login.Userid->setFocus();
        const QList<QWidget *> order{d.login.Password, d.login.btnOK, d.login.Button2};
        for (QWidget *expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The check boxes stay disabled with empty boxes and are passed over.
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        for (int i = 0; i < tabsFromCancel; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ClickLabel *link = tabsFromCancel == 1 ? d.login.NewMember : d.login.FindMember;
        QCOMPARE(QApplication::focusWidget(), link);
        // Moving the focus onto a link must not open anything; only the key pressed below may.
        QVERIFY(d.opened.isEmpty());
        if (qstrcmp(QTest::currentDataTag(), "sign-up, Enter") == 0)
            QVERIFY(saveScreenshot(d.login, u"keyboard-login-link"_s));
        QTest::keyClick(link, Qt::Key(key));
        QCOMPARE(d.opened, QList<QUrl>{QUrl(page)});
        QVERIFY(d.login.isVisible()); // the dialog stays for the sign-in
    }

    void linksNamedForScreenReaders()
    {
        Dialog d;
        QCOMPARE(QAccessible::queryAccessibleInterface(d.login.NewMember)->text(QAccessible::Name), u"회원가입"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(d.login.FindMember)->text(QAccessible::Name),
                 u"아이디,암호 찾기"_s);
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
