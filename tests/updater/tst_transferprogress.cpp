/*
 * Feeds made-up clock ticks and byte counts to TransferProgress, so the tests need neither a
 * transfer nor real waiting. begin() sets the size and the start tick, work() takes the bytes so
 * far with the current tick and returns label texts when they are due, and end() resets the
 * figures. The label rows fix the exact Korean texts, including what 16-bit seconds do to them.
 */
#include "updater/TransferProgress.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTransferProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("time"); // empty: not shown
        QTest::addColumn<QString>("speed");
        // 200 KB in 2 s is 100 KB/s, and the 800 KB still to come take 8 s.
        QTest::newRow("seconds left") << qint64(1024000) << qint64(2000) << qint64(204800)
                                      << u"남은시간: 0분 8초  (200KB / 1000KB)"_s << u"전송속도: 100.00KB / 초"_s;
        QTest::newRow("minutes left") << qint64(10240000) << qint64(1000) << qint64(10240)
                                      << u"남은시간: 16분 39초  (10KB / 10000KB)"_s << u"전송속도: 10.00KB / 초"_s;
        // 3725 s left is 62 min 5 s; hours are not shown.
        QTest::newRow("minutes wrap at 60") << qint64(3815424) << qint64(1000) << qint64(1024)
                                            << u"남은시간: 2분 5초  (1KB / 3726KB)"_s << u"전송속도: 1.00KB / 초"_s;
        // Without a size the remainder is negative and wraps in 16 bits to 65535 s.
        QTest::newRow("no size announced") << qint64(0) << qint64(1000) << qint64(2048)
                                           << u"남은시간: 12분 15초  (2KB / 0KB)"_s << u"전송속도: 2.00KB / 초"_s;
        // 1000 bytes in 1.5 s are 0.651 KB/s, so the half second counts. The sizes are whole
        // kilobytes rounded down, here 0.
        QTest::newRow("two decimals") << qint64(1000) << qint64(1500) << qint64(1000)
                                      << u"남은시간: 0분 0초  (0KB / 0KB)"_s << u"전송속도: 0.65KB / 초"_s;
        // 65537 s elapsed keep 1 s in 16 bits.
        QTest::newRow("elapsed seconds in 16 bits")
            << qint64(5120) << qint64(65537000) << qint64(5120) << u"남은시간: 0분 0초  (5KB / 5KB)"_s
            << u"전송속도: 5.00KB / 초"_s;
        // 65536 s keep nothing: no speed can be measured.
        QTest::newRow("elapsed wraps to zero")
            << qint64(5120) << qint64(65536000) << qint64(5120) << QString() << u"전송속도: 0.00KB / 초"_s;
    }

    // Starts at tick 1000 instead of 0, so that a tick used as it is in place of the time since
    // begin() would give wrong figures.
    void labels()
    {
        QFETCH(qint64, max);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, count);
        QFETCH(QString, time);
        QFETCH(QString, speed);
        TransferProgress progress;
        progress.begin(max, 1000);
        QCOMPARE(progress.TotalBytes, max);
        const auto labels = progress.work(count, 1000 + elapsedMs);
        QVERIFY(labels.has_value());
        QCOMPARE(labels->time.value_or(QString()), time);
        QCOMPARE(labels->speed, speed);
    }

    // The first labels need just a later tick than begin(). After that more than 300 ms must have
    // passed since the last labels: those of tick 1 block tick 301 and allow tick 302.
    void labelsAtMostEvery300ms()
    {
        TransferProgress progress;
        progress.begin(102400, 0);
        QVERIFY(!progress.work(1024, 0)); // not after the start tick
        QVERIFY(progress.work(1024, 1));
        QVERIFY(!progress.work(2048, 200));
        QCOMPARE(progress.Speed, 2048 / 1024.0 / 0.2); // the speed follows every event
        QVERIFY(!progress.work(3072, 301));
        QVERIFY(progress.work(3072, 302));
    }

    void endClearsFigures()
    {
        TransferProgress progress;
        progress.begin(4096, 0);
        progress.work(1024, 500);
        progress.end();
        QCOMPARE(progress.TotalBytes, qint64(0));
        QCOMPARE(progress.Speed, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestTransferProgress)
#include "tst_transferprogress.moc"
