// Every way text enters the byte-limited input obeys one rule: what the code
// page cannot hold, or what would pass the limit, stays out.
#include "common/ui/Cp949TextEdit.h"
#include "common/ui/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Puts text into the box the way a user does.
void enter(Cp949TextEdit &box, const QString &way, const QString &text)
{
    // The event has key code 0, so it can act only through the text it carries.
    if (way == u"key") {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&box, &press);
    } else if (way == u"input method") {
        // Only a commit string is set, as when composing has ended; no text is left in the preedit
        // state.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(&box, &commit);
    } else if (way == u"paste") {
        QApplication::clipboard()->setText(text);
        box.paste();
    } else {
        // Any other way counts as a drop, so a misspelt name would run here without an error. The
        // events go to the viewport, in the order of a real drag, and the mime data has to outlive
        // all three because they only point to it.
        QMimeData data;
        data.setText(text);
        const QPointF at = box.viewport()->rect().center();
        QDragEnterEvent enterEvent(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &enterEvent);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &drop);
    }
}

} // namespace

// The boxes here have a limit of 80 bytes, not characters: a Hangul syllable takes two and an
// ASCII letter one. The expected texts are worked out from that.
class TestCp949TextEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWayIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("taken");
        // Two of these lie above U+FFFF and are surrogate pairs in a QString, so the box has to
        // judge the pair as one character and not each half.
        const std::pair<const char *, QString> refused[] = {
            {"emoji", QString::fromUcs4(U"\U0001F600")},   {"zero-width space", u"\u200b"_s},
            {"U+20000", QString::fromUcs4(U"\U00020000")}, {"private use", u"\ue000"_s},
            {"not in the code page", u"\u00e9"_s},
        };
        // Each way gets 12 rows, two for Hangul and two for each of the five refused characters,
        // 48 in all. Only "Hangul, room left" expects the text to be taken.
        for (const char *way : {"key", "input method", "paste", "drop"}) {
            const QString name = QString::fromLatin1(way);
            QTest::addRow("%s, Hangul, room left", way) << name << u"가"_s << false << true;
            QTest::addRow("%s, Hangul, box full", way) << name << u"가"_s << true << false;
            for (const auto &[what, character] : refused) {
                QTest::addRow("%s, %s, room left", way, what) << name << character << false << false;
                QTest::addRow("%s, %s, box full", way, what) << name << character << true << false;
            }
        }
    }

    void everyWayIn()
    {
        QFETCH(QString, way);
        QFETCH(QString, character);
        QFETCH(bool, full);
        QFETCH(bool, taken);
        Cp949TextEdit box(80);
        box.resize(200, 100);
        box.show();
        // The viewport gets its final size when the box is shown, and the drop position is taken
        // from its centre.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The full text is 39 * 2 + 2 = 80 bytes, so not even one more byte fits.
        const QString before = full ? QString(39, u'나') + u"ab"_s : u"ab"_s; // 80 or 2 bytes
        box.setPlainText(before);
        box.moveCursor(QTextCursor::End);
        enter(box, way, character);
        // A refused character leaves the text exactly as it was, with no question mark or half of
        // a pair in its place.
        QCOMPARE(box.toPlainText(), taken ? before + character : before);
        QVERIFY(Cp949TextEdit::byteCount(box.toPlainText()) <= 80);
    }

    // Decomposed Hangul (NFD, as a Mac writes it) comes in as its syllables,
    // counted as such, whichever way it comes.
    void decomposedEveryWayIn_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"key", "input method", "paste", "drop"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void decomposedEveryWayIn()
    {
        QFETCH(QString, way);
        Cp949TextEdit box(80);
        box.resize(200, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setPlainText(QString(37, u'나')); // 74 bytes: room for three syllables
        box.moveCursor(QTextCursor::End);
        // The decomposed form has eight jamo, 3 + 3 + 2, which the code page does not hold.
        // Composed again they are three syllables of six bytes, and 74 + 6 just reaches 80, so
        // composing has to come before both the check and the count.
        enter(box, way, u"안녕하"_s.normalized(QString::NormalizationForm_D));
        QCOMPARE(box.toPlainText(), QString(37, u'나') + u"안녕하"_s);
    }

    // A paste that does not fit whole says why; one that fits in part puts in its front.
    void pasteSaysWhy_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("message");
        const QString roomForTwo(38, u'나'); // 76 bytes
        const QString fitsFront = u"80자까지 넣을 수 있어 앞부분만 붙였습니다."_s;
        // Four bytes are free and the paste needs eight, so the first two syllables go in.
        QTest::newRow("too long: its front") << roomForTwo << u"가나다라"_s << u"가나"_s << fitsFront;
        QTest::newRow("decomposed, too long: its front")
            << roomForTwo << u"가나다라"_s.normalized(QString::NormalizationForm_D) << u"가나"_s << fitsFront;
        // "abc" brings the text to 79 bytes and 가 needs two, so the last byte stays unused and the
        // syllable is not cut in half.
        QTest::newRow("cut between characters") << roomForTwo << u"abc가"_s << u"abc"_s << fitsFront;
        // When nothing at all fits, the message is a different one, asking the user to shorten the
        // text first.
        QTest::newRow("a full box") << QString(40, u'나') << u"a"_s << QString()
                                    << u"80자까지 넣을 수 있어 더 붙일 수 없습니다. 내용을 줄인 뒤 다시 붙이십시오."_s;
        // 안 alone would fit, but one character that cannot be sent keeps the whole paste out. Text
        // that is only too long is shortened instead.
        QTest::newRow("an emoji, named") << roomForTwo << u"안😀"_s << QString()
                                         << u"붙일 글에 보낼 수 없는 글자 '😀'(U+1F600)이(가) 있어 붙이지 않았습니다. "
                                            "그 글자를 빼고 다시 붙이십시오."_s;
        // The zero-width space stands unseen between "a" and "b" and again between the quotes of
        // the message. Retyping either literal would lose it.
        QTest::newRow("a zero-width space, named")
            << roomForTwo << u"a​b"_s << QString()
            << u"붙일 글에 보낼 수 없는 글자 '​'(U+200B)이(가) 있어 붙이지 않았습니다. "
               "그 글자를 빼고 다시 붙이십시오."_s;
    }

    void pasteSaysWhy()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, taken);
        QFETCH(QString, message);
        // The record of shown dialogs is shared by all rows; without clearing it, notices from
        // earlier rows would be counted below.
        Dialogs::Script::clear();
        Cp949TextEdit box(80);
        box.setPlainText(before);
        box.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(pasted);
        box.paste();
        QCOMPARE(box.toPlainText(), before + taken);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        // Exactly one notice is expected, and the size is checked before the entry is indexed.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Shown::Kind::Notice);
        QCOMPARE(shown[0].text, message);
    }

    // Keys that insert nothing still work in a full box.
    void editingKeysInAFullBox()
    {
        Cp949TextEdit box(80);
        box.setPlainText(QString(40, u'나'));
        box.moveCursor(QTextCursor::End);
        // One syllable goes, 80 bytes becoming 78, so a deletion must not be held back by the
        // limit.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.toPlainText(), QString(39, u'나'));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier); // select all
        QTest::keyClick(&box, Qt::Key_Delete);
        QCOMPARE(box.toPlainText(), QString());
    }
};

// The boxes and the clipboard need a QApplication, which the guiless main of the other tests does
// not create.
QTEST_MAIN(TestCp949TextEdit)
#include "tst_cp949textedit.moc"
