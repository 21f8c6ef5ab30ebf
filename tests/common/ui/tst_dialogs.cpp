/*
 * Exercises the dialog functions in two ways: with answers queued beforehand, which come back as
 * the results, and with real boxes that a callback or the test itself operates. Both ways leave
 * entries in one static record, which the tests read back to see what was shown. That record and
 * the queued answers outlive a single test, so they are cleared before the next one starts. The
 * program starts with its own application object, on which the test of an exception thrown out of
 * an event handler depends.
 */
#include "common/ui/Application.h"
#include "common/ui/Cp949Validator.h"
#include "common/ui/Dialogs.h"
#include "tests/support/WhenModal.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QEvent>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Throws from inside event delivery, so the exception has to pass through Qt's dispatch instead of
// returning straight to the test.
class ThrowingHandler : public QObject
{
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("대화상대를 찾을 수 없습니다.");
        return QObject::event(e);
    }
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Entries left from an earlier
    // one would shift indexes such as shown()[0].
    void init() { Dialogs::Script::clear(); }

    void scriptedAnswersAreUsedInOrderAndRecorded()
    {
        // Answers are used first in, first out: No goes to the first box and Yes to the second.
        // Queuing them after the calls would be too late.
        Dialogs::Script::answer(QMessageBox::No);
        Dialogs::Script::answer(QMessageBox::Yes);
        Dialogs::Script::type(u"새 그룹"_s);
        // A null entry makes getText return nullopt, which a caller can tell apart from an empty
        // string.
        Dialogs::Script::type(std::nullopt);

        QCOMPARE(Dialogs::message(nullptr, Dialogs::Icon::Information, u"종료?"_s, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(Dialogs::message(nullptr, Dialogs::Icon::Critical, u"오류"_s), QMessageBox::Yes);
        QCOMPARE(Dialogs::getText(nullptr, u"그룹"_s, u"이름"_s), std::optional<QString>(u"새 그룹"_s));
        QCOMPARE(Dialogs::getText(nullptr, u"그룹"_s, u"이름"_s), std::nullopt);

        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].text, u"종료?"_s);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown[1].icon, Dialogs::Icon::Critical);
        QCOMPARE(shown[2].kind, Dialogs::Shown::Kind::TextInput);
        QCOMPARE(shown[2].text, u"이름"_s);
    }

    void realBoxesShowPlainText()
    {
        // Must be set up before the call to message(), which does not return until the box is
        // closed. The click on Ok in the callback closes it.
        whenModal([](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            // text() gives back the tags whatever the format, so this check is the one that shows
            // they are not rendered as markup.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->text(), u"<b>(99)</b>"_s);
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(Dialogs::message(nullptr, Dialogs::Icon::Information, u"<b>(99)</b>"_s), QMessageBox::Ok);
    }

    // A notice returns at once and leaves a plain-text box that blocks no
    // window and goes away with its close.
    void noticeDoesNotWait()
    {
        QWidget parent;
        parent.show();
        Dialogs::notice(&parent, Dialogs::Icon::Warning, u"<b>(99)</b>"_s);
        auto *box = parent.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        // Covers modality from the application's side: no modal widget is active while the box is
        // visible.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
        QCOMPARE(shown[0].text, u"<b>(99)</b>"_s);

        // The pointer turns null when the box is destroyed. That may happen only once events run
        // after the click, hence the retrying check; box must not be used from here on.
        const QPointer<QMessageBox> closed = box;
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!closed);
    }

    void realTextInputUsesTheValidator()
    {
        // The limit counts bytes, not characters. The initial text below takes 7 of the 8: three
        // syllables at two bytes and a space.
        Cp949Validator validator(8);
        whenModal([](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), u"새 그룹 만들기"_s);
            QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(dialog->windowFlags() & Qt::CustomizeWindowHint);
            QCOMPARE(dialog->labelText(), u"그룹명: "_s);
            auto *edit = dialog->findChild<QLineEdit *>();
            QCOMPARE(edit->text(), u"새 그룹"_s);
            edit->clear();
            // A character the code page cannot hold is refused as it comes in.
            for (const QString &typed : {u"팀"_s, u"\u4e02"_s, u"A"_s}) {
                // Composed text reaches an edit as an input method event, not as key presses.
                // sendEvent delivers it before returning, so the text can be checked right after
                // the loop.
                QInputMethodEvent composed;
                composed.setCommitString(typed);
                QApplication::sendEvent(edit, &composed);
            }
            QCOMPARE(edit->text(), u"팀A"_s);
            // Decomposed Hangul (NFD, as a Mac pastes it) comes in as its syllable.
            QApplication::clipboard()->setText(u"팀"_s.normalized(QString::NormalizationForm_D));
            edit->paste();
            QCOMPARE(edit->text(), u"팀A팀"_s);
            // One backspace takes away the whole pasted syllable, since it was stored composed.
            // That leaves the 팀A expected from getText.
            edit->backspace();
            dialog->accept();
        });
        QCOMPARE(Dialogs::getText(nullptr, u"새 그룹 만들기"_s, u"그룹명: "_s, u"새 그룹"_s, &validator),
                 std::optional<QString>(u"팀A"_s));
        // A real dialog is recorded too, along with the text it started with.
        QCOMPARE(Dialogs::Script::shown()[0].initial, u"새 그룹"_s);
    }

    void validator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        const QString decomposed = u"가나다라"_s.normalized(QString::NormalizationForm_D); // 9 characters
        // Bytes are counted on the composed form: four syllables at two bytes make exactly 8. A
        // fifth, in the next row, makes 10.
        QTest::newRow("decomposed Hangul within the bytes") << decomposed << true;
        QTest::newRow("decomposed Hangul over the bytes") << decomposed + u"가"_s << false;
        QTest::newRow("plain") << u"Team 1"_s << true;
        QTest::newRow("Hangul within the bytes") << u"가나다라"_s << true;
        QTest::newRow("Hangul over the bytes") << u"가나다라마"_s << false;
        QTest::newRow("ASCII over the bytes") << u"123456789"_s << false;
        // Three characters are well within the limit, so it is the line break that gets this
        // refused.
        QTest::newRow("line feed") << u"a\nb"_s << false;
        QTest::newRow("carriage return") << u"a\rb"_s << false;
        QTest::newRow("outside the code page") << u"a\u4e02"_s << false;
    }

    void validator()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        Cp949Validator validator(8);
        // Taken before validate(), which rewrites both text and pos through its reference
        // parameters. The checks after it hold for refused rows too.
        const QString composed = text.normalized(QString::NormalizationForm_C);
        int pos = int(text.size());
        QCOMPARE(validator.validate(text, pos), acceptable ? QValidator::Acceptable : QValidator::Invalid);
        // What is taken is composed, the cursor still after it.
        QCOMPARE(text, composed);
        QCOMPARE(pos, int(composed.size()));
    }

    void escapedFailureGoesToErrorBox()
    {
        // Queued so that the error box gets its answer without a user.
        Dialogs::Script::answer(QMessageBox::Ok);
        ThrowingHandler handler;
        // The event queue takes ownership of the event, so it has to come from the heap.
        // sendPostedEvents then delivers it at once, without a running event loop.
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&handler);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(shown[0].text, u"대화상대를 찾을 수 없습니다."_s);
    }

    void runGuardedReportsFailure()
    {
        Dialogs::Script::answer(QMessageBox::Ok);
        // Succeeds without showing anything: the count of 1 below belongs to the throwing call
        // alone, which is also why one queued answer is enough.
        QVERIFY(runGuarded([] {}));
        QVERIFY(!runGuarded([] { throw std::runtime_error("boom"); }));
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown()[0].text, u"boom"_s);
    }
};

// Written out instead of using QTEST_MAIN, which would create a plain QApplication. The
// application has to exist before the tests create widgets.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialogs.moc"
