#include "common/ui/ProductIcon.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

// The icon rendered at build time reaches every window, sharp at twice the
// usual size.
class TestProductIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySizeIsRenderedArt()
    {
        const QIcon icon = ProductIcon();
        for (const int size : {16, 24, 32, 48, 64}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not empty: the tile's middle is opaque.
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
        // A 32-pixel icon at scale 2 is taken from the 64-pixel picture,
        // not blown up from the 32-pixel one.
        QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
        // Every size is decoded and handed to the window manager; at scale 1
        // the large pictures would only cost start-up time.
        for (const QSize &size : icon.availableSizes())
            QVERIFY2(size.width() <= 64, qPrintable(QString::number(size.width())));
    }

    void decodedOnce() { QCOMPARE(ProductIcon().cacheKey(), ProductIcon().cacheKey()); }

    void everyWindowGetsIt()
    {
        applyProductIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), u"org.brastovel.Brastovel"_s);
        QWidget window;
        QCOMPARE(window.windowIcon().availableSizes(), ProductIcon().availableSizes());
        QVERIFY(!window.windowIcon().isNull());
    }
};

QTEST_MAIN(TestProductIcon)
#include "tst_producticon.moc"
