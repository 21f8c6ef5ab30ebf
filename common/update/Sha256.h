#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// SHA-256 over data given in pieces, with libsodium's implementation: an
// archive is hashed as it arrives, at the pace of the transfer.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView data);
    // The 32 bytes of the digest; ends the hashing.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
