#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// The updater's HTTP client: GET requests with fixed headers, redirects
// followed, cookies kept, no proxy and no read time-out. A request is waited
// on in a local event loop, so windows keep repainting and closing meanwhile.
class HttpDownloader : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool ok = false;
        QByteArray body;
        QString error; // why it failed, for the user
    };

    explicit HttpDownloader(QObject *parent = nullptr);

    // One GET into memory; a status of 400 or more, a cut transfer or an
    // abort() is a failure.
    Result get(const QUrl &url);
    // Ends the transfer in progress (its get() then fails); nothing otherwise.
    void abort();

Q_SIGNALS:
    // Progress of every transfer: max is the announced size, 0 when none.
    void workBegin(qint64 max);
    void work(qint64 count);
    void workEnd();

private:
    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
};
