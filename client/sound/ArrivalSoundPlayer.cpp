/*
 * Plays one tone address, fetching a remote one into a temporary file first. A play of a local
 * file or of the address already copied goes straight to the back end; otherwise it sets a flag
 * and starts a fetch, whose pieces fill the download file until the end turns it into the local
 * copy and the flag decides whether it sounds. Every way a fetch can end passes through dropFetch,
 * which keeps the timer, the download file and the transfer in step.
 */
#include "client/sound/ArrivalSoundPlayer.h"

#include "client/sound/SoundBackend.h"

#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

QString storeFailure(const QString &reason)
{
    return u"알림음을 임시 파일에 저장할 수 없습니다. 임시 폴더의 빈 공간과 권한을 확인하십시오. (%1)"_s.arg(reason);
}

} // namespace

ArrivalSoundPlayer::ArrivalSoundPlayer(QObject *parent)
    : QObject(parent)
{
    m_fetchTimer.setSingleShot(true);
    m_fetchTimer.setInterval(defaultFetchLimit);
    connect(&m_fetchTimer, &QTimer::timeout, this, [this] {
        // The limit is read when the timer fires and shown in seconds: 30000 ms reads as 30, 1500
        // ms as 1.5.
        giveUpFetch(u"알림음 파일 %1을(를) %2초 안에 받지 못했습니다. 인터넷 연결을 확인하고 다시 "
                    u"시도하십시오."_s.arg(m_address.toDisplayString())
                        .arg(m_fetchTimer.interval() / 1000.0));
    });
}

ArrivalSoundPlayer::~ArrivalSoundPlayer()
{
    dropFetch();
}

void ArrivalSoundPlayer::setFetchLimit(std::chrono::milliseconds limit)
{
    m_fetchTimer.setInterval(limit);
}

void ArrivalSoundPlayer::prepare(const QUrl &url, int playCount)
{
    // The same address keeps its running fetch and only loses the waiting play. The local copy
    // survives a change too: going from A to B and back to A before B has arrived still plays A
    // from its copy.
    if (url != m_address)
        dropFetch();
    m_address = url;
    m_loops = playCount;
    m_playWhenFetched = false;
    if (m_player) {
        m_player->stop();
        m_player->setLoops(m_loops);
    }
}

void ArrivalSoundPlayer::play()
{
    if (m_address.isLocalFile()) {
        playLocal(m_address);
        return;
    }
    if (m_localCopy && m_localCopyOf == m_address) {
        playLocal(QUrl::fromLocalFile(m_localCopy->fileName()));
        return;
    }
    // Set before fetch, which returns at once when a transfer is already running; that transfer
    // then plays the tone at its end.
    m_playWhenFetched = true;
    fetch();
}

void ArrivalSoundPlayer::stop()
{
    m_playWhenFetched = false;
    if (m_player)
        m_player->stop();
}

bool ArrivalSoundPlayer::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

bool ArrivalSoundPlayer::ensurePlayer()
{
    // Loaded on first use, so the media framework stays out of start-up.
    if (m_player)
        return true;
    try {
        m_player = SoundBackend::load(this, [this](const QString &text) { Q_EMIT failed(text); });
    } catch (const std::exception &error) {
        Q_EMIT failed(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

bool ArrivalSoundPlayer::ensureFetch()
{
    // From the sound module too, so the network library stays out of start-up.
    if (m_fetch)
        return true;
    try {
        m_fetch = ToneFetch::load();
    } catch (const std::exception &error) {
        Q_EMIT failed(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void ArrivalSoundPlayer::fetch()
{
    // One fetch at a time; it is always of the current address.
    if (m_fetching)
        return;
    if (!ensureFetch()) {
        m_playWhenFetched = false;
        return;
    }
    auto download = std::make_unique<QTemporaryFile>();
    if (!download->open()) {
        m_playWhenFetched = false;
        Q_EMIT failed(storeFailure(download->errorString()));
        return;
    }
    m_download = std::move(download);
    m_fetching = true;
    m_fetch->get(
        m_address, [this](const QByteArray &piece) { takeFetched(piece); },
        [this](const QString &error) { fetchFinished(error); });
    // Started once per fetch and not renewed by arriving pieces, so it bounds the whole transfer
    // rather than a pause in it.
    m_fetchTimer.start();
}

void ArrivalSoundPlayer::takeFetched(const QByteArray &piece)
{
    // Checked before writing, so the file never exceeds the bound: with 8388000 bytes stored, a
    // piece of 608 still fits and one of 609 ends the fetch.
    if (m_download->size() + piece.size() > maxToneBytes) {
        giveUpFetch(u"알림음 파일 %1의 크기가 %2바이트를 넘어 쓸 수 없습니다. 다른 알림음을 고르십시오."_s.arg(
            m_address.toDisplayString(), QString::number(maxToneBytes)));
        return;
    }
    if (m_download->write(piece) != piece.size())
        giveUpFetch(storeFailure(m_download->errorString()));
}

void ArrivalSoundPlayer::fetchFinished(const QString &error)
{
    if (!error.isEmpty()) {
        giveUpFetch(u"알림음 파일 %1을(를) 받을 수 없습니다. 인터넷 연결을 확인하거나 다른 알림음을 고르십시오. "
                    u"(%2)"_s.arg(m_address.toDisplayString(), error));
        return;
    }
    if (!m_download->flush()) {
        giveUpFetch(storeFailure(m_download->errorString()));
        return;
    }
    // Must come before dropFetch, which would delete the file if m_download still owned it.
    m_localCopy = std::move(m_download);
    m_localCopyOf = m_address;
    dropFetch();
    if (m_playWhenFetched) {
        m_playWhenFetched = false;
        playLocal(QUrl::fromLocalFile(m_localCopy->fileName()));
    }
}

void ArrivalSoundPlayer::giveUpFetch(const QString &reason)
{
    // All state is reset before the signal goes out, so a slot on failed may call play again and
    // start a new fetch.
    dropFetch();
    m_playWhenFetched = false;
    Q_EMIT failed(reason);
}

void ArrivalSoundPlayer::dropFetch()
{
    m_fetchTimer.stop();
    m_download.reset();
    if (m_fetching) {
        m_fetching = false;
        m_fetch->abort();
    }
}

void ArrivalSoundPlayer::playLocal(const QUrl &local)
{
    if (!ensurePlayer())
        return;
    // On false the back end has already reported the reason, so nothing is emitted here.
    if (m_player->play(local, m_loops))
        Q_EMIT started();
}
