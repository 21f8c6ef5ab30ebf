/*
 * Plays a ring tone from a local file, or from a temporary copy fetched over the network when a
 * play first needs it. prepare sets the address and repeat count; play then starts at once or
 * leaves a request in m_playWhenFetched that fetchFinished carries out. m_reply is non-null only
 * while a fetch runs, and every way a fetch ends goes through dropFetch. Failures are reported
 * through failed.
 */
#include "client/shell/ArrivalSoundPlayer.h"

#include "client/shell/SoundBackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

ArrivalSoundPlayer::ArrivalSoundPlayer(QObject *parent)
    : QObject(parent)
{
    m_fetchTimer.setSingleShot(true);
    m_fetchTimer.setInterval(defaultFetchLimit);
    // The limit covers the whole fetch, not a pause between pieces: the timer starts once, with
    // the request.
    connect(&m_fetchTimer, &QTimer::timeout, this,
            [this] { giveUpFetch(u"The ring tone did not arrive within %1 ms"_s.arg(m_fetchTimer.interval())); });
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
    // A fetch of the same address goes on, but the cleared m_playWhenFetched keeps it silent until
    // play is called again.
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
    // The copy counts only for the address it came from; after a change of address the tone is
    // fetched anew.
    if (m_localCopy && m_localCopyOf == m_address) {
        playLocal(QUrl::fromLocalFile(m_localCopy->fileName()));
        return;
    }
    m_playWhenFetched = true;
    fetch();
}

void ArrivalSoundPlayer::stop()
{
    // A running fetch is not cancelled, so its tone is at hand for the next play.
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
        // m_player stays null after a failed load, so the next play tries to load it again.
        Q_EMIT failed(QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}

void ArrivalSoundPlayer::fetch()
{
    // One fetch at a time; it is always of the current address.
    if (m_reply)
        return;
    auto download = std::make_unique<QTemporaryFile>();
    if (!download->open()) {
        m_playWhenFetched = false;
        Q_EMIT failed(download->errorString());
        return;
    }
    m_download = std::move(download);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_address);
    // A compressed answer could grow past every bound while it is unpacked.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ArrivalSoundPlayer::takeFetched);
    connect(m_reply, &QNetworkReply::finished, this, &ArrivalSoundPlayer::fetchFinished);
    m_fetchTimer.start();
}

void ArrivalSoundPlayer::takeFetched()
{
    const QByteArray piece = m_reply->readAll();
    // Checked before writing, so the file never exceeds maxToneBytes; a tone of exactly that size
    // is accepted.
    if (m_download->size() + piece.size() > maxToneBytes) {
        giveUpFetch(u"The ring tone is larger than %1 bytes"_s.arg(maxToneBytes));
        return;
    }
    if (m_download->write(piece) != piece.size())
        giveUpFetch(m_download->errorString());
}

void ArrivalSoundPlayer::fetchFinished()
{
    if (m_reply->error() != QNetworkReply::NoError) {
        giveUpFetch(m_reply->errorString());
        return;
    }
    // Takes bytes that came with the end of the answer; a null m_reply afterwards means they were
    // refused.
    takeFetched();
    if (!m_reply)
        return;
    if (!m_download->flush()) {
        giveUpFetch(m_download->errorString());
        return;
    }
    // Moved out before dropFetch, which would otherwise delete the finished file along with the
    // fetch.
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
    dropFetch();
    m_playWhenFetched = false;
    Q_EMIT failed(reason);
}

void ArrivalSoundPlayer::dropFetch()
{
    m_fetchTimer.stop();
    m_download.reset();
    if (QNetworkReply *reply = m_reply) {
        // abort can emit finished at once, so the reply is forgotten and disconnected first. It is
        // freed later because this may run inside one of its own signals.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ArrivalSoundPlayer::playLocal(const QUrl &local)
{
    if (!ensurePlayer())
        return;
    m_player->play(local, m_loops);
    Q_EMIT started();
}
