#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <functional>

// A small HTTP/1.x server on 127.0.0.1 for tests and benchmarks: fixed
// answers per path, recorded requests, hooks that run when a path is asked
// for, and answers that can be delayed or sent without a length.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool announceLength = true; // false: the end of the body is the closed connection
        int delayMs = 0;            // wait this long before answering
        qint64 claimedLength = -1;  // announced instead of the body's true size
        bool endless = false;       // the body is sent again and again until the client hangs up
        qint64 stallAfter = -1;     // only this much of the body is sent, then nothing, the connection kept
        int trickleMs = 0;          // the body goes out one byte at a time, this long apart
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;                       // as long as its Content-Length
    };

    explicit LocalHttpServer(QObject *parent = nullptr);

    // Listens on a free loopback port; false when it cannot.
    bool listen();
    QString baseUrl() const; // http://127.0.0.1:PORT

    void setResponse(const QByteArray &path, const Response &response);
    void setBody(const QByteArray &path, const QByteArray &body);
    // Runs hook when path is requested, before the answer goes out.
    void onRequest(const QByteArray &path, std::function<void()> hook);

    QList<Request> requests() const { return requests_; }
    int requestCount(const QByteArray &path) const;

private:
    void accept();
    void answer(class QTcpSocket *socket, const QByteArray &head, const QByteArray &body);

    QTcpServer server_;
    QHash<QByteArray, Response> responses_;
    QHash<QByteArray, std::function<void()>> hooks_;
    QList<Request> requests_;
};

Q_DECLARE_METATYPE(LocalHttpServer::Response)
