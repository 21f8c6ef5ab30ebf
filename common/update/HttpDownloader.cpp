#include "common/update/HttpDownloader.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What the transfer buffers ahead of the reader, and the piece read at a
// time: the memory a transfer holds, whatever the size of its body.
constexpr qint64 pieceSize = 256 * 1024;

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept"_ba, "text/html, */*"_ba);
    // Asked for explicitly, so the reply is neither offered compression nor
    // inflated behind our back: a small reply cannot grow past its bound.
    request.setRawHeader("Accept-Encoding"_ba, "identity"_ba);
    request.setRawHeader("User-Agent"_ba, "Mozilla/3.0 (compatible; Indy Library)"_ba);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/html"_ba);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(0);
    return request;
}

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Checks what the reply's head announces about the body that follows; an
// empty text when it fits.
QString refusedHead(const QNetworkReply &reply, const HttpDownloader::Limits &limits)
{
    const int status = statusOf(reply);
    if (status >= 300) // a redirect is followed, an error status reported as such
        return {};
    const QByteArray encoding = reply.rawHeader("Content-Encoding"_ba).trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return u"서버가 압축된 응답을 보냈습니다 (%1)"_s.arg(QString::fromLatin1(encoding));
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return {};
    const qint64 announced = length.toLongLong();
    if (limits.exactSize && announced != limits.maxBytes)
        return u"서버가 %2바이트가 아닌 %1바이트를 보내겠다고 했습니다"_s.arg(announced).arg(limits.maxBytes);
    if (announced > limits.maxBytes)
        return u"서버가 허용된 %2바이트보다 많은 %1바이트를 보내겠다고 했습니다"_s.arg(announced).arg(limits.maxBytes);
    return {};
}

} // namespace

HttpDownloader::HttpDownloader(QObject *parent)
    : QObject(parent)
{
    m_manager.setProxy(QNetworkProxy::NoProxy);
    m_manager.setCookieJar(new QNetworkCookieJar(&m_manager));
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpDownloader::Result HttpDownloader::get(const QUrl &url, const Limits &limits)
{
    QByteArray body;
    Result result = get(url, limits, [&body](const char *data, qint64 size) {
        body.append(data, size);
        return true;
    });
    if (result.ok)
        result.body = std::move(body);
    return result;
}

HttpDownloader::Result HttpDownloader::get(const QUrl &url, const Limits &limits, const Sink &sink)
{
    QNetworkReply *reply = m_manager.get(makeRequest(url));
    reply->setReadBufferSize(pieceSize);
    m_reply = reply;

    QEventLoop loop;
    QString failure; // why we ended the transfer ourselves
    const auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };

    QTimer stall;
    stall.setSingleShot(true);
    const bool stallBounded = limits.stallLimit.count() > 0;
    if (stallBounded) {
        stall.setInterval(limits.stallLimit);
        connect(&stall, &QTimer::timeout, &loop, [&] {
            fail(u"%1에서 %2초 동안 응답이 없습니다"_s.arg(url.host()).arg(limits.stallLimit.count() / 1000.0));
        });
        stall.start();
    }
    const auto progressed = [&] {
        if (stallBounded)
            stall.start();
    };

    qint64 received = 0;
    QByteArray piece;
    // Reads what has arrived; an error page is counted but not kept.
    const auto drain = [&] {
        const bool keep = statusOf(*reply) < 400;
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            if (piece.isEmpty())
                piece.resize(pieceSize);
            const qint64 n = reply->read(piece.data(), piece.size());
            if (n <= 0)
                return;
            if (received + n > limits.maxBytes) {
                fail(u"서버가 %1바이트보다 많이 보냈습니다"_s.arg(limits.maxBytes));
                return;
            }
            received += n;
            if (keep && !sink(piece.constData(), n)) {
                fail(u"받은 내용을 저장할 수 없습니다"_s);
                return;
            }
        }
    };

    bool begun = false;
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        progressed();
        const QString refused = refusedHead(*reply, limits);
        if (!refused.isEmpty())
            fail(refused);
    });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        progressed();
        drain();
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 count, qint64) {
        progressed();
        if (!begun) {
            begun = true;
            // The announced size; the progress total is the received size once
            // a transfer without one has ended.
            Q_EMIT workBegin(std::max<qint64>(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0));
        }
        Q_EMIT work(count);
    });
    connect(reply, &QNetworkReply::errorOccurred, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The application may end every event loop before the transfer did; a
    // reply that reported an error is over already.
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    if (begun)
        Q_EMIT workEnd();

    if (failure.isEmpty() && reply->error() == QNetworkReply::NoError)
        drain();
    Result result;
    const int status = statusOf(*reply);
    if (!failure.isEmpty())
        result.error = failure;
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (status >= 400)
        result.error = u"HTTP 상태 %1"_s.arg(status);
    else if (limits.exactSize && received != limits.maxBytes)
        result.error = u"서버가 %2바이트 중 %1바이트만 보냈습니다"_s.arg(received).arg(limits.maxBytes);
    result.ok = result.error.isEmpty();
    m_reply.clear();
    reply->disconnect(&loop);
    reply->deleteLater();
    return result;
}

void HttpDownloader::abort()
{
    if (m_reply)
        m_reply->abort();
}
