#pragma once

#include <QByteArray>
#include <stdexcept>

// The stored form of the saved user id and password: the PC1 stream cipher
// with a 128-bit key, each cipher byte written as two letters "a".."p".
// Values written by one run are read by the next, so this format is fixed.

constexpr qsizetype maxCipherKeyLength = 15;
constexpr qsizetype maxPlainLength = 128;
constexpr qsizetype maxLetterLength = 512;

// Input outside the stored format's limits is refused, never cut.
class CipherLimitError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// True for a key the stored format can take: at most 15 bytes, each a
// single-byte character (ASCII, no zero byte).
bool isUsableCipherKey(const QByteArray &key);

// Throws CipherLimitError for a key over 15 bytes or a plain text over 128 bytes.
QByteArray EncryptString(const QByteArray &key, const QByteArray &plain);

// Throws CipherLimitError for a key over 15 bytes or a letter text over 512
// letters. A letter outside "a".."p" makes the whole value blank (nothing
// saved); a final odd letter is ignored; the result ends before the first zero byte.
QByteArray DecryptString(const QByteArray &key, const QByteArray &letters);
