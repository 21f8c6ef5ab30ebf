#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkReply;

// The update host's HTTP client: GET requests with fixed headers, redirects
// followed, cookies kept, no proxy, no compressed replies. A request is waited
// on in a local event loop, so windows keep repainting and closing meanwhile.
// Every transfer is bounded in size; a wait without progress only when asked.
class HttpDownloader : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxBytes = 0;                     // a longer body fails the transfer
        bool exactSize = false;                  // the body must have exactly maxBytes
        std::chrono::milliseconds stallLimit{0}; // give up after this long without progress; 0: never
    };

    struct Result
    {
        bool ok = false;
        QByteArray body; // empty when streamed to a sink
        QString error;   // why it failed, for the user
    };

    // Takes each received piece of the body in order; false ends the transfer
    // as failed.
    using Sink = std::function<bool(const char *data, qint64 size)>;

    explicit HttpDownloader(QObject *parent = nullptr);

    // One GET into memory; a status of 400 or more, a body beyond the limits,
    // a stall beyond the limit, a cut transfer or an abort() is a failure.
    Result get(const QUrl &url, const Limits &limits);
    // The same, handing the body to sink as it arrives instead of keeping it.
    Result get(const QUrl &url, const Limits &limits, const Sink &sink);
    // Ends the transfer in progress (its get() then fails); nothing otherwise.
    void abort();

Q_SIGNALS:
    // Progress of every transfer: max is the announced size, 0 when none.
    void workBegin(qint64 max);
    void work(qint64 count);
    void workEnd();

private:
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
};
