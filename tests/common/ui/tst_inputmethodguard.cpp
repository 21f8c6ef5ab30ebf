// The guard against an input method's commits at the edges of a composition:
// what Qt and the engine send when the focus moves while a syllable is composed.
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/InputMethodGuard.h"
#include "tests/support/InputMethodPlayer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString textOf(QWidget *input)
{
    if (auto *line = qobject_cast<QLineEdit *>(input))
        return line->text();
    return static_cast<QPlainTextEdit *>(input)->toPlainText();
}

} // namespace

class TestInputMethodGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two inputs; 한 committed and 글 composing in the first when the focus
    // moves to the second, then what the user composes there.
    void focusChange_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<InputMethodPlayer::FocusChange>("focusChange");
        QTest::addColumn<QString>("typedThere"); // composed and committed there at once
        QTest::addColumn<QString>("second");
        using F = InputMethodPlayer::FocusChange;
        for (bool multiLine : {false, true}) {
            const char *kind = multiLine ? "multi-line" : "line";
            QTest::addRow("%s: the engine's repeat is dropped", kind)
                << multiLine << F::CommitsAndRepeats << QString() << QString();
            QTest::addRow("%s: the same syllable typed there is kept", kind)
                << multiLine << F::CommitsAndRepeats << u"글"_s << u"글"_s;
            QTest::addRow("%s: without a repeat, a first syllable is kept", kind)
                << multiLine << F::Commits << u"글"_s << u"글"_s;
        }
    }

    void focusChange()
    {
        QFETCH(bool, multiLine);
        QFETCH(InputMethodPlayer::FocusChange, focusChange);
        QFETCH(QString, typedThere);
        QFETCH(QString, second);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *inputs[2];
        for (QWidget *&input : inputs) {
            if (multiLine) {
                input = new Cp949TextEdit(80, &window);
            } else {
                input = new QLineEdit(&window);
                InputMethodGuard::install(input);
            }
            layout->addWidget(input);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        InputMethodPlayer ime(focusChange);
        inputs[0]->setFocus();
        ime.commit(u"한"_s, u"글"_s);
        inputs[1]->setFocus(Qt::MouseFocusReason);
        QTest::qWait(20); // the engine's answer
        if (!typedThere.isEmpty()) {
            ime.compose(typedThere);
            ime.commit(typedThere);
        }
        QCOMPARE(textOf(inputs[0]), u"한글"_s);
        QCOMPARE(textOf(inputs[1]), second);
    }

    // 한 committed and 글 composing when the user clicks before 한: 글 is
    // committed where it stands, the caret goes to the click, and an
    // engine's repeat of 글 is dropped there.
    void clickWhileComposing_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<bool>("engineRepeats");
        QTest::addColumn<QString>("typedThere"); // composed and committed at the click
        QTest::addColumn<QString>("text");
        for (bool multiLine : {false, true}) {
            const char *kind = multiLine ? "multi-line" : "line";
            QTest::addRow("%s: the engine's repeat is dropped", kind) << multiLine << true << QString() << u"한글"_s;
            QTest::addRow("%s: the same syllable typed there is kept", kind)
                << multiLine << true << u"글"_s << u"글한글"_s;
            QTest::addRow("%s: without a repeat", kind) << multiLine << false << u"나"_s << u"나한글"_s;
        }
    }

    void clickWhileComposing()
    {
        QFETCH(bool, multiLine);
        QFETCH(bool, engineRepeats);
        QFETCH(QString, typedThere);
        QFETCH(QString, text);
        QWidget *input = nullptr;
        if (multiLine) {
            input = new Cp949TextEdit(80);
        } else {
            input = new QLineEdit;
            InputMethodGuard::install(input);
        }
        const std::unique_ptr<QWidget> owner(input);
        input->show();
        QVERIFY(QTest::qWaitForWindowActive(input));
        InputMethodPlayer ime;
        input->setFocus();
        ime.commit(u"한"_s, u"글"_s);

        auto *edit = qobject_cast<QPlainTextEdit *>(input);
        QWidget *surface = edit ? edit->viewport() : input;
        QTest::mouseClick(surface, Qt::LeftButton, {},
                          QPoint(edit ? 2 : 4, edit ? edit->cursorRect().center().y() : input->height() / 2));
        QCOMPARE(textOf(input), u"한글"_s);
        QCOMPARE(edit ? edit->textCursor().position() : static_cast<QLineEdit *>(input)->cursorPosition(), 0);
        if (engineRepeats)
            ime.commitAgain(u"글"_s);
        if (!typedThere.isEmpty()) {
            ime.compose(typedThere);
            ime.commit(typedThere);
        }
        QCOMPARE(textOf(input), text);
    }

    // The password box takes nothing an input method sends, typed keys only.
    void passwordTakesNoComposedText()
    {
        QLineEdit password;
        password.setEchoMode(QLineEdit::Password);
        InputMethodGuard::install(&password, InputMethodGuard::Kind::Password);
        QVERIFY(!password.testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(password.inputMethodHints() & Qt::ImhHiddenText);
        password.show();
        QVERIFY(QTest::qWaitForWindowActive(&password));
        InputMethodPlayer ime;
        ime.compose(u"ㅅ"_s);
        ime.commit(u"세"_s);
        QTest::keyClicks(&password, u"pw1"_s);
        QCOMPARE(password.text(), u"pw1"_s);
    }
};

QTEST_MAIN(TestInputMethodGuard)
#include "tst_inputmethodguard.moc"
