#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;

// The media framework's side of the ring-tone player, built as a module
// (brastovel-sound.so) that the player loads on its first play or fetch, so
// the media, audio and network libraries stay out of start-up.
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

// The module's HTTP side: fetches the tone from the web host. One transfer at
// a time; a new get or abort drops the one under way, which then calls
// nothing more, so its late answer is never seen.
class ToneFetch
{
public:
    // Takes each piece of the body as it arrives.
    using Received = std::function<void(const QByteArray &piece)>;
    // Called once when the transfer ends by itself: an empty text when the
    // whole body has been handed to Received, else why it failed.
    using Finished = std::function<void(const QString &error)>;

    virtual ~ToneFetch() = default;
    // A GET of url without compressed answers.
    virtual void get(const QUrl &url, Received received, Finished finished) = 0;
    virtual void abort() = 0;

    // Loaded from the module that SoundBackend::load uses; a module that
    // cannot be loaded raises a std::runtime_error.
    static std::unique_ptr<ToneFetch> load();
};
