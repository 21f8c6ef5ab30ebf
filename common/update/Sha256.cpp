/*
 * Wraps libsodium's incremental SHA-256: the constructor starts a state, addData feeds it in call
 * order and result closes it.
 */
#include "common/update/Sha256.h"

#include <sodium.h>
#include <stdexcept>

struct Sha256::State
{
    crypto_hash_sha256_state state;
};

Sha256::Sha256()
    : m_state(std::make_unique<State>())
{
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    crypto_hash_sha256_init(&m_state->state);
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data)
{
    crypto_hash_sha256_update(&m_state->state, reinterpret_cast<const unsigned char *>(data.data()),
                              static_cast<unsigned long long>(data.size()));
}

QByteArray Sha256::result()
{
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&m_state->state, reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}
