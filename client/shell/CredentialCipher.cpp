/*
 * Turns short byte strings into letters and back with a mask stream that depends on the key and on
 * the plain bytes so far. Both directions run the same loop for each byte: mix gives the mask, XOR
 * applies it, and feedBack stirs the plain byte into the key. Each call builds its own
 * CipherState, so equal input gives equal letters.
 */
#include "client/shell/CredentialCipher.h"

#include <array>
#include <cstdint>

namespace {

struct CipherState
{
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint16_t, 8> w{};
    std::uint16_t sum = 0;
    std::uint16_t carry = 0;
    int n = 0;

    explicit CipherState(const QByteArray &keyText)
    {
        if (keyText.size() > maxCipherKeyLength)
            throw CipherLimitError("cipher key longer than 15 bytes");
        for (qsizetype i = 0; i < keyText.size(); ++i)
            key[i] = static_cast<std::uint8_t>(keyText[i]);
    }

    // The casts keep the arithmetic modulo 65536. sum takes the carry of the step before, so it
    // must be computed before carry is replaced. With a fresh state and word 1, w[0] becomes
    // 20022, sum 346 and r 20022 XOR 346 = 20332.
    std::uint16_t step()
    {
        const std::uint16_t word = w[n];
        w[n] = static_cast<std::uint16_t>(word * 20021u + 1u);
        sum = static_cast<std::uint16_t>((sum + n) * 20021u + word * 346u + carry);
        carry = static_cast<std::uint16_t>(word * 346u);
        const std::uint16_t r = w[n] ^ sum;
        ++n;
        return r;
    }

    // The key mixing run once per data byte; returns hi XOR lo of its result.
    std::uint8_t mix()
    {
        w[0] = static_cast<std::uint16_t>(key[0] * 256 + key[1]);
        std::uint16_t m = step();
        for (int j = 1; j < 8; ++j) {
            // w[j - 1] was already advanced by step, so each word depends on those before it.
            w[j] = w[j - 1] ^ static_cast<std::uint16_t>(key[2 * j] * 256 + key[2 * j + 1]);
            m ^= step();
        }
        // Eight steps used up the indexes of w; sum and carry run on into the next byte.
        n = 0;
        return static_cast<std::uint8_t>((m >> 8) ^ (m & 0xFF));
    }

    void feedBack(std::uint8_t plainByte)
    {
        for (auto &k : key)
            k ^= plainByte;
    }
};

int letterValue(char c)
{
    return c >= 'a' && c <= 'p' ? c - 'a' : -1;
}

} // namespace

bool isUsableCipherKey(const QByteArray &key)
{
    if (key.size() > maxCipherKeyLength)
        return false;
    for (const char c : key) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 0 || byte > 0x7F)
            return false;
    }
    return true;
}

QByteArray EncryptString(const QByteArray &key, const QByteArray &plain)
{
    if (plain.size() > maxPlainLength)
        throw CipherLimitError("plain text longer than 128 bytes");
    CipherState state(key);
    QByteArray letters;
    letters.reserve(plain.size() * 2);
    for (const char ch : plain) {
        const auto c = static_cast<std::uint8_t>(ch);
        const std::uint8_t mask = state.mix();
        state.feedBack(c);
        const std::uint8_t e = c ^ mask;
        // High half first: 0x4B becomes "el", since 4 is "e" and 11 is "l".
        letters.append(static_cast<char>('a' + (e >> 4)));
        letters.append(static_cast<char>('a' + (e & 15)));
    }
    return letters;
}

QByteArray DecryptString(const QByteArray &key, const QByteArray &letters)
{
    if (letters.size() > maxLetterLength)
        throw CipherLimitError("letter text longer than 512 letters");
    CipherState state(key);
    QByteArray plain;
    plain.reserve(letters.size() / 2);
    for (qsizetype i = 0; i + 1 < letters.size(); i += 2) {
        const int high = letterValue(letters[i]);
        const int low = letterValue(letters[i + 1]);
        if (high < 0 || low < 0)
            return {};
        const auto e = static_cast<std::uint8_t>(high * 16 + low);
        const std::uint8_t c = e ^ state.mix();
        // The recovered plain byte, not e, goes into the key, as in EncryptString; otherwise every
        // later mask could differ.
        state.feedBack(c);
        plain.append(static_cast<char>(c));
    }
    const qsizetype zero = plain.indexOf('\0');
    return zero < 0 ? plain : plain.left(zero);
}
