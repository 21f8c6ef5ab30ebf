#pragma once

#include <QObject>
#include <QUrl>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QNetworkAccessManager;
class QTemporaryFile;

// The one player of the arrival ring tone. Setting its address never starts
// it; play repeats the tone playCount times. The tone is fetched once into a
// local copy, since repeating a stream needs a seekable source.
class ArrivalSoundPlayer : public QObject
{
    Q_OBJECT

public:
    explicit ArrivalSoundPlayer(QObject *parent = nullptr);
    ~ArrivalSoundPlayer() override;

    void prepare(const QUrl &url, int playCount);
    void play();
    void stop();

    QUrl url() const { return address; }
    int playCount() const { return loops; }
    bool isPlaying() const;

Q_SIGNALS:
    // The tone could not be fetched or played; most callers ignore it.
    void failed(const QString &reason);

private:
    void ensurePlayer();
    void fetchThenPlay();
    void playLocal(const QUrl &local);

    QUrl address;
    int loops = 1;
    QUrl localCopyOf; // the address whose tone localCopy holds
    std::unique_ptr<QTemporaryFile> localCopy;
    QNetworkAccessManager *network = nullptr;
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    bool fetching = false;
};
