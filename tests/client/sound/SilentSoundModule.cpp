// Stands in for the media module in tests: plays on nothing and always
// succeeds, so the player's own logic is tested whether or not the machine
// has a sound device. The play count it was given shows as the property
// "loops" of its child object "SilentSound". Tones are fetched as the real
// module fetches them.
#include "client/sound/NetworkToneFetch.h"
#include "client/sound/SoundBackend.h"

#include <QObject>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

class SilentBackend final : public SoundBackend
{
public:
    explicit SilentBackend(QObject *parent)
        : m_state(new QObject(parent))
    {
        m_state->setObjectName(u"SilentSound"_s);
    }
    ~SilentBackend() override { delete m_state; }

    bool play(const QUrl &, int loops) override
    {
        setLoops(loops);
        m_playing = true;
        return true;
    }
    void stop() override { m_playing = false; }
    void setLoops(int loops) override { m_state->setProperty("loops", loops); }
    bool isPlaying() const override { return m_playing; }

private:
    QObject *m_state;
    bool m_playing = false;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundBackend *brastovel_sound_backend(QObject *parent, std::function<void(const QString &)>)
{
    return new SilentBackend(parent);
}

extern "C" Q_DECL_EXPORT ToneFetch *brastovel_tone_fetch()
{
    return new NetworkToneFetch;
}
