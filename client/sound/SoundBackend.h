#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;

// The media framework's side of the ring-tone player, built as a module
// (brastovel-sound.so) that the player loads on its first play, so the media
// and audio libraries stay out of start-up.
class SoundBackend
{
public:
    virtual ~SoundBackend() = default;
    // Plays the local file loops times from its start; false, with the
    // failure reported, when there is nothing to play it on.
    virtual bool play(const QUrl &local, int loops) = 0;
    virtual void stop() = 0;
    virtual void setLoops(int loops) = 0;
    virtual bool isPlaying() const = 0;

    // Where the module is looked for: beside the program unless a test moves it.
    static void setModuleDirectory(const QString &directory);
    // The back end, its media objects children of parent; failed hears its
    // errors. A module that cannot be loaded raises a std::runtime_error.
    static std::unique_ptr<SoundBackend> load(QObject *parent, std::function<void(const QString &)> failed);
};
