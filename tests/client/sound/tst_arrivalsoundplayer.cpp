/*
 * Drives ArrivalSoundPlayer through prepare, play and stop, and watches it from two sides: its
 * started and failed signals, and the request counts of a local HTTP server that holds the tone.
 * By default the sound goes to a silent backend, so started says that the player reached playback,
 * not that anything was heard. The module directory is a process-wide setting made in main; a test
 * that changes it has to put it back for the tests after it. Slow answers open a window of time in
 * which a test can stop the player or prepare it anew while a fetch is under way.
 */
#include "client/sound/ArrivalSoundPlayer.h"
#include "client/sound/SoundBackend.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Four letters and sixty zero bytes, 64 in all. The silent backend ignores the URL it is handed,
// so this need not be playable audio.
const QByteArray tone = QByteArray("RIFF") + QByteArray(60, '\0');

// A tone that takes this long to arrive, so that the test can act while its
// fetch is under way.
constexpr int slowAnswerMs = 300;

// Each call returns a fresh copy, so a test may change a field of its own, as the fetch limit test
// does with the delay.
LocalHttpServer::Response slowTone()
{
    LocalHttpServer::Response response;
    response.body = tone;
    response.delayMs = slowAnswerMs;
    return response;
}

// Long enough for a slow answer to have arrived and been acted on.
void waitPastSlowAnswer()
{
    // 300 ms doubled gives 600 ms. qWait keeps the event loop running, so the answer really is
    // received and handled during the wait instead of piling up behind it.
    QTest::qWait(slowAnswerMs * 2);
}

} // namespace

class TestArrivalSoundPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toneIsFetchedOnceAndOnlyWhenPlayed()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody("/bell/Alarm.wav", tone);
        ArrivalSoundPlayer player;
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 100);
        // Lets the event loop run for a moment: a request begun by prepare would otherwise still
        // be queued and the count of 0 would prove nothing.
        QTest::qWait(50);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 0); // preparing never sounds

        player.play();
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 1);
        // An answer in a compressed encoding could unpack past every bound.
        QCOMPARE(host.requests().first().headers.value("accept-encoding"), QByteArray("identity"));
        player.stop();
        player.play();
        // Compared without waiting, unlike the first play: once the tone is local, started is
        // emitted before play returns.
        QCOMPARE(started.size(), 2);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 1); // the local copy plays again
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    // The real media module: without a sound device a play is reported as
    // failed, naming the device, rather than played into nothing.
    void realModuleNeedsAnOutputDevice()
    {
        SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_BUILT_MODULE_DIR));
        // A failing check returns from the test function at once, so the restore hangs on scope
        // exit. Without it the following tests would run against the real module.
        const auto silentAgain =
            qScopeGuard([] { SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_SILENT_SOUND_DIR)); });
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody("/bell/Alarm.wav", tone);
        ArrivalSoundPlayer player;
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 1);
        player.play();
        // The outcome depends on the machine, so the test asks Qt for the outputs itself and
        // expects a failure without one and a start with one.
        if (QMediaDevices::audioOutputs().isEmpty()) {
            QTRY_COMPARE(failed.size(), 1);
            QCOMPARE(failed[0][0].toString(),
                     u"소리 출력 장치(스피커나 헤드폰)가 없습니다. 장치를 연결하고 소리 설정을 확인하십시오."_s);
            QCOMPARE(started.size(), 0);
            QVERIFY(!player.isPlaying());
        } else {
            QTRY_COMPARE(started.size(), 1);
        }
    }

    // Without the module the tone is neither fetched nor played; the failure
    // names the module and what to do.
    void missingModuleIsReported()
    {
        // A new temporary directory is empty, so there is no module in it to load.
        QTemporaryDir elsewhere;
        SoundBackend::setModuleDirectory(elsewhere.path());
        const auto silentAgain =
            qScopeGuard([] { SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_SILENT_SOUND_DIR)); });
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setBody("/bell/Alarm.wav", tone);
        ArrivalSoundPlayer player;
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 1);
        player.play();
        QTRY_COMPARE(failed.size(), 1);
        const QString reason = failed[0][0].toString();
        // Only the start is compared, up to the opening bracket; the reason after it is left free,
        // and qPrintable shows the full text if the check fails.
        QVERIFY2(
            reason.startsWith(u"소리 모듈 brastovel-sound를 불러올 수 없습니다. Brastovel을 다시 설치하십시오. ("_s),
            qPrintable(reason));
        QCOMPARE(started.size(), 0);
        // The server does offer the tone, so a count of 0 shows that the player gave up before it
        // began to fetch.
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 0);
    }

    // No response is registered for none.wav, so the module loads as usual and it is the fetch
    // that fails.
    void missingToneIsReported()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        ArrivalSoundPlayer player;
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/none.wav"_s), 1);
        player.play();
        QTRY_COMPARE(failed.size(), 1);
        // Names the file, what to do, and the system's reason last.
        const QString reason = failed[0][0].toString();
        QVERIFY2(reason.startsWith(u"알림음 파일 "_s + host.baseUrl() + u"/bell/none.wav을(를) 받을 수 없습니다. "_s),
                 qPrintable(reason));
        QCOMPARE(started.size(), 0);
        QVERIFY(!player.isPlaying());
    }

    // A stop during the fetch cancels the pending playback but not the download, which completes
    // and leaves a copy for later.
    void stopDuringFetchKeepsTheToneSilent()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/bell/Alarm.wav", slowTone());
        ArrivalSoundPlayer player;
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 100);
        player.play();
        // Waits until the server has seen the request, so that stop falls into the 300 ms before
        // the answer and not ahead of the fetch.
        QTRY_COMPARE(host.requestCount("/bell/Alarm.wav"), 1);
        player.stop();
        waitPastSlowAnswer();
        QCOMPARE(started.size(), 0);
        QVERIFY(!player.isPlaying());

        // The fetch itself went on: the next play needs no second one.
        player.play();
        QCOMPARE(started.size(), 1);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 1);
    }

    // The second prepare names either the tone already being fetched or a different one; both rows
    // expect one start and one request for that tone.
    void prepareDuringFetchIsHonouredByTheNextPlay_data()
    {
        QTest::addColumn<QByteArray>("secondTone");
        QTest::newRow("same tone, played once") << QByteArray("/bell/Alarm.wav");
        QTest::newRow("another tone") << QByteArray("/bell/Other.wav");
    }

    // The first prepare asks for 100 loops and the second for 1, so the loop count that reaches
    // the backend tells which of the two was honoured.
    void prepareDuringFetchIsHonouredByTheNextPlay()
    {
        QFETCH(QByteArray, secondTone);
        LocalHttpServer host;
        QVERIFY(host.listen());
        host.setResponse("/bell/Alarm.wav", slowTone());
        host.setResponse("/bell/Other.wav", slowTone());
        ArrivalSoundPlayer player;
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 100);
        player.play();
        QTRY_COMPARE(host.requestCount("/bell/Alarm.wav"), 1);

        player.prepare(QUrl(host.baseUrl() + QString::fromLatin1(secondTone)), 1);
        player.play();
        QTRY_COMPARE(started.size(), 1);
        // For the same tone, a count of 1 means the second play joined the fetch under way; for
        // the other tone, it means that tone got a fetch of its own.
        QCOMPARE(host.requestCount(secondTone), 1);
        // findChild searches the whole tree below the player, so this finds the state object of
        // the backend the player created.
        const QObject *sound = player.findChild<QObject *>(u"SilentSound"_s);
        QVERIFY(sound);
        QCOMPARE(sound->property("loops").toInt(), 1);
        waitPastSlowAnswer();
        QCOMPARE(started.size(), 1); // the first fetch starts nothing of its own
    }

    void fetchOverTheLimitIsGivenUpAndTriedAgain()
    {
        LocalHttpServer host;
        QVERIFY(host.listen());
        LocalHttpServer::Response stalled = slowTone();
        // A minute is far beyond both the 200 ms limit and the five seconds QTRY_COMPARE waits by
        // default, so a failure seen here can only come before the server answers.
        stalled.delayMs = 60000;
        host.setResponse("/bell/Alarm.wav", stalled);
        ArrivalSoundPlayer player;
        player.setFetchLimit(200ms);
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Alarm.wav"_s), 1);
        player.play();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(started.size(), 0);

        // Replaces the stalled answer. The second play follows without another prepare, so the
        // player must have kept its URL after the failure; the count of 2 is the abandoned request
        // plus the new one.
        host.setBody("/bell/Alarm.wav", tone);
        player.play();
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(host.requestCount("/bell/Alarm.wav"), 2);
    }

    // The bound is inclusive: exactly maxToneBytes plays and one byte more fails. The last row
    // withholds the length, so the excess can only be noticed while the body is arriving.
    void toneSizeIsBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<bool>("plays");
        QTest::newRow("at the bound") << ArrivalSoundPlayer::maxToneBytes << true << true;
        QTest::newRow("one byte over") << ArrivalSoundPlayer::maxToneBytes + 1 << true << false;
        QTest::newRow("over, without a length") << ArrivalSoundPlayer::maxToneBytes + 1 << false << false;
    }

    void toneSizeIsBounded()
    {
        QFETCH(qint64, size);
        QFETCH(bool, announceLength);
        QFETCH(bool, plays);
        LocalHttpServer host;
        QVERIFY(host.listen());
        LocalHttpServer::Response big;
        // Filled with a letter and not a sound header: the size alone decides here, since the
        // silent backend does not look at the contents.
        big.body = QByteArray(size, 'x');
        big.announceLength = announceLength;
        host.setResponse("/bell/Big.wav", big);
        ArrivalSoundPlayer player;
        QSignalSpy failed(&player, &ArrivalSoundPlayer::failed);
        QSignalSpy started(&player, &ArrivalSoundPlayer::started);
        player.prepare(QUrl(host.baseUrl() + u"/bell/Big.wav"_s), 1);
        player.play();
        if (plays) {
            QTRY_COMPARE(started.size(), 1);
        } else {
            QTRY_COMPARE(failed.size(), 1);
            QCOMPARE(started.size(), 0);
        }
    }
};

// Written out by hand because the module directory must point to the silent backend before the
// first test makes a player.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SoundBackend::setModuleDirectory(QStringLiteral(BRASTOVEL_SILENT_SOUND_DIR));
    TestArrivalSoundPlayer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_arrivalsoundplayer.moc"
