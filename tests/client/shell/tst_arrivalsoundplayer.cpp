/*
 * Checks when ArrivalSoundPlayer touches the network, using a local HTTP server that counts
 * requests. prepare() only sets the tone and the first play() fetches it; later plays use the
 * copy, and a tone the server lacks ends in the failed signal.
 */
#include "client/shell/ArrivalSoundPlayer.h"
#include "tests/support/LocalHttpServer.h"

#include <QSignalSpy>
#include <QTest>

class TestArrivalSoundPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toneIsFetchedOnceAndOnlyWhenPlayed()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody("/bell/Alarm.wav", QByteArray("RIFF") + QByteArray(60, '\0'));
        ArrivalSoundPlayer player;
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_qs), 100);
        // Gives a request sent too early the time to arrive, so that the count of 0 means
        // something.
        QTest::qWait(50);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 0); // preparing never sounds

        player.play();
        QTRY_COMPARE(host.requestCount("/bell/Alarm.wav"), 1);
        QTest::qWait(100);
        player.stop();
        player.play();
        QTest::qWait(100);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 1); // the local copy plays again
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    void missingToneIsReported()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        ArrivalSoundPlayer player;
        // The spy is attached before play(), so even an immediate failure is counted.
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        player.prepare(QUrl(host.baseUrl() + u"/bell/none.wav"_qs), 1);
        player.play();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!player.isPlaying());
    }
};

QTEST_MAIN(TestArrivalSoundPlayer)
#include "tst_arrivalsoundplayer.moc"
