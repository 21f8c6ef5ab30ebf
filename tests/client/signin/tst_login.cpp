#include "client/signin/TLogin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

struct Dialog
{
    QList<QUrl> opened;
    TLogin login{u"http://web.test"_qs, [this](const QUrl &url) { opened.append(url); }};
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkBoxRules_data()
    {
        // Start: both boxes long enough, both check marks set; then one edit.
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoLoginChecked");
        QTest::addColumn<bool>("saveChecked");

        QTest::newRow("three bytes each") << u"abc"_qs << u"xyz"_qs << true << true << true;
        QTest::newRow("two-char user id only disables") << u"ab"_qs << u"secret"_qs << false << true << true;
        QTest::newRow("two-char password clears") << u"user01"_qs << u"ab"_qs << false << false << false;
        QTest::newRow("one syllable is two bytes") << u"user01"_qs << u"가"_qs << false << false << false;
        QTest::newRow("two syllables are four bytes") << u"가나"_qs << u"secret"_qs << true << true << true;
    }

    void checkBoxRules()
    {
        QFETCH(QString, userid);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        QFETCH(bool, autoLoginChecked);
        QFETCH(bool, saveChecked);

        Dialog d;
        d.login.Userid->setText(u"user01"_qs);
        d.login.Password->setText(u"secret"_qs);
        d.login.savepassword->setChecked(true);
        d.login.AutoLogin->setChecked(true);
        d.login.Userid->setText(userid);
        d.login.Password->setText(password);

        QCOMPARE(d.login.AutoLogin->isEnabled(), enabled);
        QCOMPARE(d.login.AutoLogin->isChecked(), autoLoginChecked);
        QCOMPARE(d.login.savepassword->isChecked(), saveChecked);
    }

    void autoLoginChecksSavePassword()
    {
        Dialog d;
        d.login.Userid->setText(u"user01"_qs);
        d.login.Password->setText(u"secret"_qs);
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
        QCOMPARE(d.login.result(), int(QDialog::Rejected));
        QTest::keyClick(d.login.Password, Qt::Key_Return);
        QVERIFY(!d.login.isVisible());
        QCOMPARE(d.login.result(), int(QDialog::Accepted));
    }

    void activationFocusesPasswordWhenUseridFilled()
    {
        Dialog d;
        d.login.Userid->setText(u"user01"_qs);
        d.login.show();
        QVERIFY(QTest::qWaitForWindowActive(&d.login));
        QCOMPARE(QApplication::focusWidget(), d.login.Password);
    }

    void refusesWhatCannotBeStored()
    {
        Dialog d;
        d.login.Userid->setFocus();
        QTest::keyClicks(d.login.Userid, u"ab"_qs);
        d.login.Userid->insert(u"😀"_qs); // what an input method would commit
        QTest::keyClicks(d.login.Userid, u"c"_qs);
        QCOMPARE(d.login.Userid->text(), u"abc"_qs);
        d.login.Password->setText(QString(128, u'x'));
        QTest::keyClicks(d.login.Password, u"y"_qs);
        QCOMPARE(d.login.Password->text().size(), 128);
    }

    void linksOpenWebHostPages()
    {
        Dialog d;
        Q_EMIT d.login.NewMember->linkActivated(u"#"_qs);
        Q_EMIT d.login.FindMember->linkActivated(u"#"_qs);
        QCOMPARE(d.opened, (QList<QUrl>{QUrl(u"http://web.test/zuserform.asp"_qs),
                                        QUrl(u"http://web.test/zuserchk.asp"_qs)}));
        QCOMPARE(d.login.windowTitle(), u"Brastovel 로그인"_qs);
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
