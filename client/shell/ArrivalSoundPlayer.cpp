#include "client/shell/ArrivalSoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>

ArrivalSoundPlayer::ArrivalSoundPlayer(QObject *parent)
    : QObject(parent)
{
}

ArrivalSoundPlayer::~ArrivalSoundPlayer() = default;

void ArrivalSoundPlayer::prepare(const QUrl &url, int playCount)
{
    address = url;
    loops = playCount;
    if (player) {
        player->stop();
        player->setLoops(loops);
    }
}

void ArrivalSoundPlayer::play()
{
    if (address.isLocalFile()) {
        playLocal(address);
        return;
    }
    if (localCopy && localCopyOf == address) {
        playLocal(QUrl::fromLocalFile(localCopy->fileName()));
        return;
    }
    fetchThenPlay();
}

void ArrivalSoundPlayer::stop()
{
    if (player)
        player->stop();
}

bool ArrivalSoundPlayer::isPlaying() const
{
    return player && player->playbackState() == QMediaPlayer::PlayingState;
}

void ArrivalSoundPlayer::ensurePlayer()
{
    // Created on first use, so the media framework stays out of start-up.
    if (player)
        return;
    player = new QMediaPlayer(this);
    output = new QAudioOutput(this);
    player->setAudioOutput(output);
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { Q_EMIT failed(text); });
}

void ArrivalSoundPlayer::fetchThenPlay()
{
    if (fetching)
        return;
    if (!network)
        network = new QNetworkAccessManager(this);
    fetching = true;
    const QUrl wanted = address;
    QNetworkReply *reply = network->get(QNetworkRequest(wanted));
    connect(reply, &QNetworkReply::finished, this, [this, reply, wanted] {
        reply->deleteLater();
        fetching = false;
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT failed(reply->errorString());
            return;
        }
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open() || file->write(reply->readAll()) < 0 || !file->flush()) {
            Q_EMIT failed(file->errorString());
            return;
        }
        localCopy = std::move(file);
        localCopyOf = wanted;
        // Prepared again for another tone meanwhile: that one plays next time.
        if (wanted == address)
            playLocal(QUrl::fromLocalFile(localCopy->fileName()));
    });
}

void ArrivalSoundPlayer::playLocal(const QUrl &local)
{
    ensurePlayer();
    if (player->source() != local)
        player->setSource(local);
    player->setLoops(loops);
    player->setPosition(0);
    player->play();
}
