// Every way text enters the byte-limited input obeys one rule: what the code
// page cannot hold, or what would pass the limit, stays out.
#include "common/ui/Cp949TextEdit.h"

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
    if (way == u"key") {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&box, &press);
    } else if (way == u"input method") {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(&box, &commit);
    } else if (way == u"paste") {
        QApplication::clipboard()->setText(text);
        box.paste();
    } else {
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
        const std::pair<const char *, QString> refused[] = {
            {"emoji", QString::fromUcs4(U"\U0001F600")},   {"zero-width space", u"\u200b"_s},
            {"U+20000", QString::fromUcs4(U"\U00020000")}, {"private use", u"\ue000"_s},
            {"not in the code page", u"\u00e9"_s},
        };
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
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QString before = full ? QString(39, u'나') + u"ab"_s : u"ab"_s; // 80 or 2 bytes
        box.setPlainText(before);
        box.moveCursor(QTextCursor::End);
        enter(box, way, character);
        QCOMPARE(box.toPlainText(), taken ? before + character : before);
        QVERIFY(Cp949TextEdit::byteCount(box.toPlainText()) <= 80);
    }

    // Keys that insert nothing still work in a full box.
    void editingKeysInAFullBox()
    {
        Cp949TextEdit box(80);
        box.setPlainText(QString(40, u'나'));
        box.moveCursor(QTextCursor::End);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.toPlainText(), QString(39, u'나'));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier); // select all
        QTest::keyClick(&box, Qt::Key_Delete);
        QCOMPARE(box.toPlainText(), QString());
    }
};

QTEST_MAIN(TestCp949TextEdit)
#include "tst_cp949textedit.moc"
