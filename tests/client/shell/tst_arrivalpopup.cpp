/*
 * Checks ArrivalPopup from the outside, through showText() and the labels, timer and window
 * geometry it exposes. The tests hold popups mostly in a QPointer, which turns null when the
 * widget is deleted, so "closed" means that the object is really gone. Popups take places counted
 * up from the bottom right corner of the screen, so one left over from an earlier test would shift
 * the next; cleanup() empties the screen between tests for that reason.
 */
#include "client/shell/ArrivalPopup.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestArrivalPopup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot after each test function and each data row.
    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
        QTest::qWait(0);
        // Closing a popup only schedules its deletion, so the pending deletions are carried out
        // here, before the next test measures positions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showsPlainTextInTheCorner()
    {
        QPointer<ArrivalPopup> popup =
            ArrivalPopup::showText(u"<i>Junho</i>"_s, u"<b>Hello</b>\n<a href=\"x\">World</a>"_s, {});
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->size(), QSize(181, 120));
        QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
        // Sender and text come from other people, so markup has to appear as typed: the tags stay
        // visible and the link is no link.
        QCOMPARE(popup->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(popup->textLabel()->text(), u"<b>Hello</b>\n<a href=\"x\">World</a>"_s);
        QCOMPARE(popup->senderLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(popup->senderLabel()->text(), u"<i>Junho</i>"_s);
        QVERIFY(popup->senderLabel()->font().bold());
        QVERIFY(popup->textLabel()->alignment() & Qt::AlignHCenter);
        QVERIFY(popup->displayTimer()->isActive());
        QCOMPARE(popup->displayTimer()->interval(), 60000);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect counts its bottom right corner as the last pixel inside. Both sides use that
        // convention, so they are equal when the popup touches the corner of the area that panels
        // leave free.
        QCOMPARE(popup->geometry().bottomRight(), available.bottomRight());
    }

    // What does not fit is elided with "…", never cut at the label's edge.
    void textFitsOrIsElided_data()
    {
        QTest::addColumn<QString>("text");
        // True means that every character except spaces and line breaks must still be shown; false
        // means that the text must end in an ellipsis.
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << u"Hello"_s << true;
        QTest::newRow("unbroken 80 characters") << QString(80, u'x') << true;
        QTest::newRow("40 Hangul syllables") << QString(40, u'가') << true;
        QTest::newRow("words") << u"see you at the station at seven tonight"_s << true;
        QTest::newRow("8 short lines: the last ones share a line") << u"1\n2\n3\n4\n5\n6\n7\n8"_s << true;
        QStringList eight;
        for (int i = 1; i <= 8; ++i)
            eight.append(u"message line %1"_s.arg(i));
        // Eight lines of 14 characters are too much for the label, while the eight single digits
        // above fit once some of them share a line.
        QTest::newRow("8 lines") << eight.join(u'\n') << false;
        QTest::newRow("a long server line") << QString(4000, u'y') << false;
    }

    void textFitsOrIsElided()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"Junho"_s, text, {});
        QVERIFY(popup);
        const QLabel *label = popup->textLabel();
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(u'\n');
        // The label's own text already carries the line breaks, so its height and widths can be
        // checked line by line with the font's metrics.
        QVERIFY(lines.size() * metrics.lineSpacing() <= label->height());
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
        QVERIFY(label->geometry().bottom() < popup->height());
        QString shown = label->text();
        shown.remove(u'\n');
        // Wrapping may add a break or put one in place of a space, so both are left out of the
        // comparison: "see you" and "see\nyou" both become "seeyou".
        QString original = text;
        original.remove(u'\n').remove(u' ');
        shown.remove(u' ');
        if (whole) {
            QCOMPARE(shown, original);
        } else {
            QVERIFY(shown.endsWith(u'…'));
            // Without the ellipsis the rest has to be an unchanged beginning of the original, with
            // nothing skipped in the middle.
            shown.chop(1);
            QVERIFY(original.startsWith(shown));
        }
    }

    void stacksWhileThereIsRoom()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // A popup is 120 pixels high. With 800 pixels available, 800 / 120 gives 6 places, and the
        // sixth popup ends 120 * 5 = 600 pixels above the bottom.
        const int room = available.height() / 120;
        QVERIFY(room >= 2);
        QList<QPointer<ArrivalPopup>> popups;
        for (int i = 0; i < room; ++i) {
            popups.append(ArrivalPopup::showText(u"Junho"_s, QString::number(i), {}));
            QVERIFY(popups.last());
            QCOMPARE(popups.last()->geometry().bottom(), available.bottom() - 120 * i);
            QCOMPARE(popups.last()->geometry().right(), available.right());
        }
        // With every place taken, showText() returns null instead of overlapping an older popup.
        QVERIFY(!ArrivalPopup::showText(u"Junho"_s, u"no room"_s, {}));

        // A closed popup's place is taken by the next one.
        popups[1]->close();
        // The deletion comes later, from the event loop, so this waits for it before asking for
        // the place again.
        QTRY_VERIFY(!popups[1]);
        ArrivalPopup *next = ArrivalPopup::showText(u"Junho"_s, u"again"_s, {});
        QVERIFY(next);
        // The gap at index 1 is filled, 120 pixels above the bottom, although popups higher up are
        // still open.
        QCOMPARE(next->geometry().bottom(), available.bottom() - 120);
    }

    void clickReportsAndCloses()
    {
        int clicks = 0;
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"Junho"_s, u"hi"_s, [&clicks] { ++clicks; });
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // The right button must neither report a click nor use up the popup; the left click after
        // it still has to count.
        QTest::mouseClick(popup, Qt::RightButton);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(popup, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTRY_VERIFY(!popup);
    }

    void endsByItself()
    {
        int clicks = 0;
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"Junho"_s, u"hi"_s, [&clicks] { ++clicks; });
        // Restarting the popup's own timer changes only the waiting time; what happens at the
        // timeout is the real code. The callback must stay silent then, since nobody clicked.
        popup->displayTimer()->start(10); // the 60 seconds, shortened
        QTRY_VERIFY(!popup);
        QCOMPARE(clicks, 0);
    }
};

QTEST_MAIN(TestArrivalPopup)
#include "tst_arrivalpopup.moc"
