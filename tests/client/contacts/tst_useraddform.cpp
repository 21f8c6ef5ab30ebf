// The contact dialog on its own: its three looks, its input rules, the
// confirmation delay and what assistive technology finds in it.
#include "client/contacts/TUserAddForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Every test creates its own form in the mode it needs, so a running delay timer or typed text
// never reaches another test. Controls are reached both as members and by object name, so renaming
// either breaks these tests.
class TestUserAddForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("sendMsg");
        QTest::addColumn<bool>("vtNumber");
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("editable");
        // A lower bound for the height and not the exact value, as larger fonts may make the form
        // grow.
        QTest::addColumn<int>("minHeight");

        QTest::newRow("add") << int(TUserAddForm::AddMode) << u"대화 상대 추가"_s << true << false << false << true
                             << 135;
        QTest::newRow("confirm") << int(TUserAddForm::ConfirmMode) << u"대화 상대 추가 확인"_s << false << true << true
                                 << false << 250;
        QTest::newRow("edit") << int(TUserAddForm::EditMode) << u"대화 상대 등록정보"_s << false << true << false
                              << true << 135;
    }

    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(bool, sendMsg);
        QFETCH(bool, vtNumber);
        QFETCH(bool, info);
        QFETCH(bool, editable);
        QFETCH(int, minHeight);

        TUserAddForm form(mode);
        form.show();
        // Visibility, layout and focus are settled only once the window is really on screen;
        // isVisible is false for every child of a form that has not been shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.cbSendMsg->isVisible(), sendMsg);
        // Holds in every mode, including those where the box is hidden.
        QVERIFY(form.cbSendMsg->isChecked());
        QCOMPARE(form.lbVtNumber->isVisible(), vtNumber);
        QCOMPARE(form.edVtNumber->isVisible(), vtNumber);
        QVERIFY(form.edVtNumber->isReadOnly());
        QCOMPARE(form.info->isVisible(), info);
        // Combo boxes are locked by disabling them, line edits by making them read-only, so the
        // text of a locked edit can still be selected and copied.
        QCOMPARE(form.cbPreNum->isEnabled(), editable);
        QCOMPARE(form.cbNation->isEnabled(), editable);
        QCOMPARE(form.edNumber->isReadOnly(), !editable);
        QCOMPARE(form.edNickName->isReadOnly(), !editable);
        // Fixed at the designed size unless the fonts at hand need more; then the
        // least that shows every text whole. No minimize or maximize button.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // Width and height are raised independently: a size hint of 420 by 130 in add mode would
        // give 420 by 135.
        QCOMPARE(form.size(), QSize(395, minHeight).expandedTo(form.minimumSizeHint()));
        qInfo("contact dialog: %dx%d", form.width(), form.height());
        for (QWidget *text : form.findChildren<QWidget *>()) {
            // Controls hidden in the current mode are skipped, since their width says nothing
            // about what the user sees.
            if (text->isVisible() && (qobject_cast<QLabel *>(text) || qobject_cast<QAbstractButton *>(text)))
                QVERIFY2(text->width() >= text->minimumSizeHint().width(), qPrintable(text->objectName()));
        }
        QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The prefix list has the focus where it can take it; OK waits only in
        // confirmation.
        if (editable)
            QTRY_COMPARE(QApplication::focusWidget(), form.cbPreNum);
        QCOMPARE(form.OkBtn->isEnabled(), mode != TUserAddForm::ConfirmMode);
        QCOMPARE(form.DelayTimer->isActive(), mode == TUserAddForm::ConfirmMode);
    }

    void controls()
    {
        TUserAddForm form(TUserAddForm::AddMode);
        QCOMPARE(form.cbNation->count(), 1);
        QCOMPARE(form.cbNation->currentText(), u"한국"_s);
        // Tests the Tab bit alone: a click-only policy passes, a strong focus policy fails. The
        // list has a single entry, so tabbing skips it.
        QCOMPARE(form.cbNation->focusPolicy() & Qt::TabFocus, 0);
        QStringList prefixes;
        for (int i = 0; i < form.cbPreNum->count(); ++i)
            prefixes.append(form.cbPreNum->itemText(i));
        // The order counts as well as the content, because index 0, checked next, is the
        // preselected prefix 010.
        QCOMPARE(prefixes, (QStringList{u"010"_s, u"011"_s, u"016"_s, u"017"_s, u"018"_s, u"019"_s}));
        QCOMPARE(form.cbPreNum->currentIndex(), 0);
        QCOMPARE(form.Label2->text(), u"핸드폰 번호 ('-' 없음) "_s);
        QCOMPARE(form.cbSendMsg->text(), u"핸드폰으로 회원님이 메신저에 등록하였음을 자동으로 알립니다."_s);
        // Compared line by line so that a failure names the differing line; the empty string is
        // the blank line between the two paragraphs.
        QCOMPARE(
            form.info->text().split(u'\n'),
            (QStringList{u"신규등록 확인메세지를 전송하였습니다."_s,
                         u"신규등록을 완료하려면 5초후 확인 버튼을 눌러 정상적으로"_s, u"전송을 완료해야 합니다."_s,
                         QString(), u"만약 이 창이 반복하여 여러번 나타나면 핸드폰이 커져있거나 "_s,
                         u"번호에 문제가 있을 수 있으며 취소후 재시도 하시기 바랍니다."_s}));
        // In milliseconds, matching the five seconds promised in the text above; change both
        // together.
        QCOMPARE(form.DelayTimer->interval(), 5000);
        // Every control is found by its name.
        for (const QString &name :
             {u"Label2"_s, u"cbNation"_s, u"cbPreNum"_s, u"edNumber"_s, u"Label3"_s, u"edNickName"_s, u"cbSendMsg"_s,
              u"lbVtNumber"_s, u"edVtNumber"_s, u"info"_s, u"OkBtn"_s, u"Button2"_s, u"DelayTimer"_s})
            QVERIFY2(form.findChild<QObject *>(name), qPrintable(name));
    }

    void typing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The first column is an object name, through which the test finds the edit to type into.
        QTest::newRow("letters in the number") << u"edNumber"_s << u"12ab3-4"_s << u"1234"_s;
        QTest::newRow("a ninth digit") << u"edNumber"_s << u"123456789"_s << u"12345678"_s;
        QTest::newRow("nickname in Hangul") << u"edNickName"_s << u"김 Kim"_s << u"김 Kim"_s;
        // U+00E9 and U+4E02 have no place in code page 949 and are dropped, while the letters
        // around them stay.
        QTest::newRow("nickname outside code page 949") << u"edNickName"_s << u"A\u00e9\u4e02B"_s << u"AB"_s;
        // An x takes one byte, so here the byte limit equals the number of characters kept. The
        // limit must not exceed the 70 typed, or the expected text would be longer than the input.
        QTest::newRow("nickname bounded")
            << u"edNickName"_s << QString(70, u'x') << QString(TUserAddForm::maxNickNameBytes, u'x');
    }

    void typing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TUserAddForm form(TUserAddForm::AddMode);
        auto *edit = form.findChild<QLineEdit *>(field);
        // One character at a time, so a refused one does not take its neighbours with it: from
        // "12ab3-4" the a, b and hyphen vanish and 1234 remains.
        for (QChar c : typed) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, c.toLatin1());
            } else {
                // What an input method hands over for a character it composed.
                QInputMethodEvent composed;
                // Carries a single UTF-16 unit, so rows must keep to characters that need no
                // surrogate pair.
                composed.setCommitString(c);
                QApplication::sendEvent(edit, &composed);
            }
        }
        QCOMPARE(edit->text(), kept);
    }

    void confirmationDelay()
    {
        TUserAddForm form(TUserAddForm::ConfirmMode);
        form.show();
        QVERIFY(!form.OkBtn->isEnabled());
        QVERIFY(form.DelayTimer->isActive());
        QCOMPARE(form.DelayTimer->interval(), 5000);
        // Driven through the timer's own signal rather than by waiting.
        QVERIFY(QMetaObject::invokeMethod(form.DelayTimer, "timeout"));
        QVERIFY(form.OkBtn->isEnabled());
        // Emitting timeout by hand does not stop a QTimer, not even a single-shot one, so the
        // timer being inactive shows that the form's own handler stopped it.
        QVERIFY(!form.DelayTimer->isActive());
    }

    void accessibility_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        // An input takes its accessible name from its label, trailing blank included; buttons and
        // the check box use their own text.
        QTest::newRow("number") << u"edNumber"_s << QAccessible::EditableText << u"핸드폰 번호 ('-' 없음) "_s;
        QTest::newRow("nickname") << u"edNickName"_s << QAccessible::EditableText << u"핸드폰 사용자 닉네임"_s;
        QTest::newRow("virtual number") << u"edVtNumber"_s << QAccessible::EditableText << u"핸드폰 사용자 가상번호"_s;
        QTest::newRow("notice check box") << u"cbSendMsg"_s << QAccessible::CheckBox
                                          << u"핸드폰으로 회원님이 메신저에 등록하였음을 자동으로 알립니다."_s;
        QTest::newRow("ok") << u"OkBtn"_s << QAccessible::Button << u"확인"_s;
        QTest::newRow("cancel") << u"Button2"_s << QAccessible::Button << u"취소"_s;
    }

    void accessibility()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        // Edit mode shows every input; the check box is asked for in add mode.
        TUserAddForm form(control == u"cbSendMsg"_s ? TUserAddForm::AddMode : TUserAddForm::EditMode);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget *widget = form.findChild<QWidget *>(control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        // Without an interface the checks below would dereference null, so the test ends here.
        QVERIFY(iface);
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        if (role == QAccessible::EditableText) {
            const auto labels = iface->relations(QAccessible::Label);
            // Exactly one label may point at an input, otherwise its spoken name would be
            // ambiguous.
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels[0].first->text(QAccessible::Name), name);
            // The label must also share the input's parent, so the two sit side by side in the
            // widget tree.
            QCOMPARE(labels[0].first->object()->parent(), widget->parent());
        }
    }
};

// The form and its accessibility interfaces need a running application object, which this main
// creates before the test class is used.
QTEST_MAIN(TestUserAddForm)
#include "tst_useraddform.moc"
