#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

class QTemporaryFile;
class SoundBackend;
class ToneFetch;

// The one player of the arrival ring tone. Setting its address never starts
// it; play repeats the tone playCount times. The tone is fetched once into a
// local copy, since repeating a stream needs a seekable source.
class ArrivalSoundPlayer : public QObject
{
    Q_OBJECT

public:
    // The tone comes from the web host: a larger one is refused.
    static constexpr qint64 maxToneBytes = 8 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultFetchLimit{30000};

    explicit ArrivalSoundPlayer(QObject *parent = nullptr);
    ~ArrivalSoundPlayer() override;

    // A fetch not finished within limit is given up; the next play tries again.
    void setFetchLimit(std::chrono::milliseconds limit);

    // Stops the tone and forgets a play still waiting for its fetch.
    void prepare(const QUrl &url, int playCount);
    // Plays at once when the tone is here, else once its fetch has finished.
    void play();
    // Stops the tone; a play waiting for the fetch does not start.
    void stop();

    QUrl url() const { return m_address; }
    int playCount() const { return m_loops; }
    bool isPlaying() const;

Q_SIGNALS:
    // Playback of the tone was started.
    void started();
    // The tone could not be fetched or played; most callers ignore it.
    void failed(const QString &reason);

private:
    bool ensurePlayer();
    bool ensureFetch();
    void fetch();
    void takeFetched(const QByteArray &piece);
    void fetchFinished(const QString &error);
    void giveUpFetch(const QString &reason);
    void dropFetch();
    void playLocal(const QUrl &local);

    QUrl m_address;
    int m_loops = 1;
    QUrl m_localCopyOf; // the address whose tone m_localCopy holds
    std::unique_ptr<QTemporaryFile> m_localCopy;
    std::unique_ptr<ToneFetch> m_fetch;         // loaded on the first fetch
    bool m_fetching = false;                    // a fetch is under way, always of m_address
    std::unique_ptr<QTemporaryFile> m_download; // what it has brought so far
    QTimer m_fetchTimer;
    bool m_playWhenFetched = false;
    std::unique_ptr<SoundBackend> m_player; // loaded on first play
};
