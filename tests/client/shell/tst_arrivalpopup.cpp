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
    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showsPlainTextInTheCorner()
    {
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"<b>Hello</b>\n<a href=\"x\">World</a>"_s, {});
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->size(), QSize(181, 120));
        QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(popup->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(popup->textLabel()->text(), u"<b>Hello</b>\n<a href=\"x\">World</a>"_s);
        QVERIFY(popup->textLabel()->alignment() & Qt::AlignHCenter);
        QVERIFY(popup->displayTimer()->isActive());
        QCOMPARE(popup->displayTimer()->interval(), 60000);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(popup->geometry().bottomRight(), available.bottomRight());
    }

    void stacksWhileThereIsRoom()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const int room = available.height() / 120;
        QVERIFY(room >= 2);
        QList<QPointer<ArrivalPopup>> popups;
        for (int i = 0; i < room; ++i) {
            popups.append(ArrivalPopup::showText(QString::number(i), {}));
            QVERIFY(popups.last());
            QCOMPARE(popups.last()->geometry().bottom(), available.bottom() - 120 * i);
            QCOMPARE(popups.last()->geometry().right(), available.right());
        }
        QVERIFY(!ArrivalPopup::showText(u"no room"_s, {}));

        // A closed popup's place is taken by the next one.
        popups[1]->close();
        QTRY_VERIFY(!popups[1]);
        ArrivalPopup *next = ArrivalPopup::showText(u"again"_s, {});
        QVERIFY(next);
        QCOMPARE(next->geometry().bottom(), available.bottom() - 120);
    }

    void clickReportsAndCloses()
    {
        int clicks = 0;
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"hi"_s, [&clicks] { ++clicks; });
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::mouseClick(popup, Qt::RightButton);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(popup, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTRY_VERIFY(!popup);
    }

    void endsByItself()
    {
        int clicks = 0;
        QPointer<ArrivalPopup> popup = ArrivalPopup::showText(u"hi"_s, [&clicks] { ++clicks; });
        popup->displayTimer()->start(10); // the 60 seconds, shortened
        QTRY_VERIFY(!popup);
        QCOMPARE(clicks, 0);
    }
};

QTEST_MAIN(TestArrivalPopup)
#include "tst_arrivalpopup.moc"
