/*
 * Runs one HTTP transfer at a time and passes its body on in pieces. The member m_reply marks the
 * transfer that still counts: get and abort detach the old one, and the finished handler checks it
 * before reporting the end.
 */
#include "client/sound/NetworkToneFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

NetworkToneFetch::NetworkToneFetch()
    : m_network(new QNetworkAccessManager(this))
{
}

// Runs while the manager still exists, since QObject deletes its children only after this body.
NetworkToneFetch::~NetworkToneFetch()
{
    abort();
}

void NetworkToneFetch::get(const QUrl &url, Received received, Finished finished)
{
    abort();
    QNetworkRequest request(url);
    // A compressed answer could grow past every bound while it is unpacked.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [reply, received] { received(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, received = std::move(received), finished = std::move(finished)] {
                // A failed transfer reports its error without handing over the bytes left in the
                // reply.
                if (reply->error() != QNetworkReply::NoError) {
                    end(reply, finished);
                    return;
                }
                const QByteArray rest = reply->readAll();
                if (!rest.isEmpty())
                    received(rest);
                // The taker may have given the transfer up on its last piece.
                if (m_reply == reply)
                    end(reply, finished);
            });
}

void NetworkToneFetch::abort()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        // Must precede the reply's abort, which emits finished and would otherwise call the taker
        // back.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NetworkToneFetch::end(QNetworkReply *reply, const Finished &finished)
{
    // Disconnecting frees the slot that holds finished.
    const Finished done = finished;
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    // Cleared before done runs, so that the callback may call get or abort without touching this
    // reply.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    done(error);
}
