// The media framework's side of the ring-tone player, loaded on first play.
#include "client/shell/SoundBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace {

// Plays one local file through a QMediaPlayer and QAudioOutput pair. Both are children of parent
// but are deleted here too, so this object has to be destroyed before parent.
class MediaBackend final : public SoundBackend
{
public:
    MediaBackend(QObject *parent, std::function<void(const QString &)> failed)
        : m_player(new QMediaPlayer(parent))
        , m_output(new QAudioOutput(parent))
    {
        m_player->setAudioOutput(m_output);
        // The player is the context object, so the connection ends with it and failed is not
        // called afterwards.
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [failed = std::move(failed)](QMediaPlayer::Error, const QString &text) { failed(text); });
    }

    ~MediaBackend() override
    {
        delete m_player;
        delete m_output;
    }

    void play(const QUrl &local, int loops) override
    {
        // Playing the same file again keeps the source already set; setPosition(0) then restarts
        // it from the beginning.
        if (m_player->source() != local)
            m_player->setSource(local);
        m_player->setLoops(loops);
        m_player->setPosition(0);
        m_player->play();
    }

    void stop() override { m_player->stop(); }
    void setLoops(int loops) override { m_player->setLoops(loops); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
};

} // namespace

// C linkage keeps the exported name unmangled for lookup by name. parent does not own the returned
// object; the caller has to delete it.
extern "C" Q_DECL_EXPORT SoundBackend *brastovel_sound_backend(QObject *parent,
                                                               std::function<void(const QString &)> failed)
{
    return new MediaBackend(parent, std::move(failed));
}
