// Stands in for the media module in tests: plays on nothing and always
// succeeds, so the player's own logic is tested whether or not the machine
// has a sound device.
#include "client/shell/SoundBackend.h"

#include <QObject>

namespace {

class SilentBackend final : public SoundBackend
{
public:
    bool play(const QUrl &, int) override
    {
        m_playing = true;
        return true;
    }
    void stop() override { m_playing = false; }
    void setLoops(int) override {}
    bool isPlaying() const override { return m_playing; }

private:
    bool m_playing = false;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundBackend *brastovel_sound_backend(QObject *, std::function<void(const QString &)>)
{
    return new SilentBackend;
}
