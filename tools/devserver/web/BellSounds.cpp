/*
 * Computes the bell sounds as WAV files in memory: a name selects a list of notes, each note
 * becomes a run of sine samples, and a header goes in front. names() and notes() must agree, since
 * wav() returns empty bytes for a name that notes() does not know.
 */
#include "BellSounds.h"

#include <QtEndian>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

constexpr int sampleRate = 22050;

struct Note
{
    double frequency; // 0 for a rest
    double seconds;
    double decay; // per second; 0 keeps the volume
};

std::vector<Note> notes(const QString &name)
{
    if (name == QLatin1String("Alarm.wav"))
        return {{880, 0.15, 0}, {0, 0.05, 0}, {660, 0.15, 0}, {0, 0.05, 0},
                {880, 0.15, 0}, {0, 0.05, 0}, {660, 0.15, 0}, {0, 0.25, 0}};
    if (name == QLatin1String("Ding.wav"))
        return {{1318.5, 0.8, 5}};
    if (name == QLatin1String("Chime.wav"))
        return {{1046.5, 0.25, 6}, {1318.5, 0.25, 6}, {1568.0, 0.6, 4}};
    if (name == QLatin1String("Bell.wav"))
        return {{659.3, 1.2, 3}};
    return {};
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

namespace BellSounds {

QStringList names()
{
    return {u"Alarm.wav"_s, u"Ding.wav"_s, u"Chime.wav"_s, u"Bell.wav"_s};
}

QByteArray wav(const QString &name)
{
    const std::vector<Note> tune = notes(name);
    if (tune.empty())
        return {};
    QByteArray samples;
    for (const Note &note : tune) {
        // The fraction is cut off: 0.15 seconds give 3307 samples, not 3307.5.
        const int count = static_cast<int>(note.seconds * sampleRate);
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // A short fade in and out keeps the notes from clicking.
            const double edge = std::min({1.0, i / 200.0, (count - i) / 200.0});
            // The factor 0.5 keeps the level within half the range, so the 16-bit cast below
            // cannot overflow.
            const double level = note.frequency == 0
                                     ? 0
                                     : 0.5 * edge * std::exp(-note.decay * t) * std::sin(2 * M_PI * note.frequency * t);
            appendLe16(samples, static_cast<quint16>(static_cast<qint16>(level * 32767)));
        }
    }
    QByteArray out = QByteArrayLiteral("RIFF");
    // The size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the samples.
    appendLe32(out, static_cast<quint32>(36 + samples.size()));
    out += QByteArrayLiteral("WAVEfmt ");
    // Length of the format fields that follow, up to the data tag.
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, 1); // mono
    appendLe32(out, sampleRate);
    // Bytes per second: 22050 samples of 2 bytes make 44100. The next two fields are bytes per
    // sample and bits per sample.
    appendLe32(out, sampleRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out += QByteArrayLiteral("data");
    appendLe32(out, static_cast<quint32>(samples.size()));
    return out + samples;
}

} // namespace BellSounds

} // namespace devserver
