// The media framework's and the network's side of the ring-tone player,
// loaded on the first play or fetch.
#include "client/sound/NetworkToneFetch.h"
#include "client/sound/SoundBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

using namespace Qt::StringLiterals;

namespace {

// Drives one QMediaPlayer and its audio output. Failures found before playback make play return
// false, while those the framework meets later arrive through errorOccurred, after play has
// returned true.
class MediaBackend final : public SoundBackend
{
public:
    MediaBackend(QObject *parent, std::function<void(const QString &)> failed)
        : m_failed(std::move(failed))
        , m_player(new QMediaPlayer(parent))
        , m_output(new QAudioOutput(parent))
    {
        m_player->setAudioOutput(m_output);
        QObject::connect(
            m_player, &QMediaPlayer::errorOccurred, m_player,
            [failed = m_failed](QMediaPlayer::Error, const QString &text) {
                failed(u"알림음을 재생하지 못했습니다. 소리 출력 장치와 소리 설정을 확인하십시오. (%1)"_s.arg(text));
            });
    }

    // Both objects are also children of parent, so this back end must be destroyed before parent
    // deletes its children, or they would be deleted twice. The player goes first because it uses
    // the output.
    ~MediaBackend() override
    {
        delete m_player;
        delete m_output;
    }

    bool play(const QUrl &local, int loops) override
    {
        // Without a device the framework may play into nothing and say so nowhere.
        if (QMediaDevices::audioOutputs().isEmpty()) {
            m_failed(u"소리 출력 장치(스피커나 헤드폰)가 없습니다. 장치를 연결하고 소리 설정을 확인하십시오."_s);
            return false;
        }
        // An output created while no device was present has a null device; one plugged in since is
        // picked up here.
        if (m_output->device().isNull())
            m_output->setDevice(QMediaDevices::defaultAudioOutput());
        if (m_player->source() != local)
            m_player->setSource(local);
        m_player->setLoops(loops);
        // Rewinds a tone that is still sounding, so a repeated play starts over.
        m_player->setPosition(0);
        m_player->play();
        return true;
    }

    void stop() override { m_player->stop(); }
    void setLoops(int loops) override { m_player->setLoops(loops); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }

private:
    std::function<void(const QString &)> m_failed;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
};

} // namespace

// C linkage keeps the name unmangled, as the lookup by text needs. The caller owns the result.
extern "C" Q_DECL_EXPORT SoundBackend *brastovel_sound_backend(QObject *parent,
                                                               std::function<void(const QString &)> failed)
{
    return new MediaBackend(parent, std::move(failed));
}

extern "C" Q_DECL_EXPORT ToneFetch *brastovel_tone_fetch()
{
    // The conversion to ToneFetch adjusts the pointer, since QObject is the first base; returning
    // it through another type would break the caller.
    return new NetworkToneFetch;
}
