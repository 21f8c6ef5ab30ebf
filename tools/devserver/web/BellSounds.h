#pragma once

#include <QByteArray>
#include <QStringList>

namespace devserver {

// The ring tones under "/bell/": short sounds generated as 16-bit PCM WAV
// files, so the project ships no audio.
namespace BellSounds {

QStringList names();
// Empty for an unknown name.
QByteArray wav(const QString &name);

} // namespace BellSounds

} // namespace devserver
