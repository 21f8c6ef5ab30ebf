#pragma once

#include "client/sound/SoundBackend.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the tone with Qt's HTTP client; built into the sound module only.
class NetworkToneFetch final : public QObject, public ToneFetch
{
public:
    NetworkToneFetch();
    ~NetworkToneFetch() override;

    void get(const QUrl &url, Received received, Finished finished) override;
    void abort() override;

private:
    void end(QNetworkReply *reply, const Finished &finished);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply; // the transfer under way
};
