/*
 * Makes and checks password hashes with libsodium, whose hash string carries its own salt and cost
 * settings, so verify needs only that string and the password.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace devserver {

namespace {

void initSodium()
{
    // sodium_init may be called repeatedly; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

namespace PasswordHash {

QString make(const QByteArray &password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString &hash, const QByteArray &password)
{
    initSodium();
    const QByteArray stored = hash.toLatin1();
    // crypto_pwhash_STRBYTES counts the closing zero, so a stored hash must be shorter than it.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(stored.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

} // namespace PasswordHash

} // namespace devserver
