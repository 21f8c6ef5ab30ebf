#pragma once

#include <QByteArray>
#include <QNetworkCookieJar>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// The update host's HTTP client: HTTP/1.0 GET requests with fixed headers,
// redirects followed (never from https to http), cookies kept, no proxy, no
// compressed replies, no credentials. A request is waited on in a local event
// loop, so windows keep repainting and closing meanwhile.
//
// It speaks HTTP on its own socket rather than through QNetworkAccessManager:
// that one keeps the body of a 401 or 407 reply to itself until it ends,
// unseen and unbounded. Here every byte the host sends is counted against
// the transfer's limit, whatever the status.
class HttpDownloader : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxBytes = 0;                     // a longer body fails the transfer
        bool exactSize = false;                  // the body must have exactly maxBytes
        std::chrono::milliseconds stallLimit{0}; // give up after this long without progress; 0: never
        std::chrono::milliseconds deadline{0};   // give up after this long in all; 0: never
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

    // One GET into memory; a status of 400 or more (an authentication
    // challenge at once), a body beyond the limits, a stall or a deadline
    // passed, a cut transfer or an abort() is a failure.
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
    // Raised by abort() to end the transfer's wait.
    void aborted(QPrivateSignal);

private:
    QNetworkCookieJar m_cookies;
    bool m_busy = false;
};
