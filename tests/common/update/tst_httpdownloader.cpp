#include "tests/support/LocalHttpServer.h"
#include "common/update/HttpDownloader.h"
#include "common/update/UpdateCheck.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

namespace {

QString closedPortHost()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
}

} // namespace

class TestHttpDownloader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsTheUpdaterHeaders()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setBody("/x", "body");
        HttpDownloader http;
        QCOMPARE(http.get(QUrl(server.baseUrl() + u"/x"_qs)).body, QByteArray("body"));
        const LocalHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.headers.value("accept"), QByteArray("text/html, */*"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("text/html"));
    }

    void followsRedirectsAndKeepsCookies()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/old", {302, {}, {{"Location", "/new"}, {"Set-Cookie", "session=42; Path=/"}}, true, 0});
        server.setBody("/new", "moved");
        HttpDownloader http;
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/old"_qs));
        QVERIFY(result.ok);
        QCOMPARE(result.body, QByteArray("moved"));
        QCOMPARE(server.requests().last().headers.value("cookie"), QByteArray("session=42"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("connection refused") << 200 << false;
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/x", {status, "error page", {}, true, 0});
        HttpDownloader http;
        const QString host = reachable ? server.baseUrl() : closedPortHost();
        const HttpDownloader::Result result = http.get(QUrl(host + u"/x"_qs));
        QVERIFY(!result.ok);
        QVERIFY(result.body.isEmpty());
        QVERIFY(!result.error.isEmpty());
    }

    void progress_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("max");
        QTest::newRow("length announced") << true << qint64(300000);
        QTest::newRow("no length") << false << qint64(0);
    }

    void progress()
    {
        QFETCH(bool, announceLength);
        QFETCH(qint64, max);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/x", {200, QByteArray(300000, 'z'), {}, announceLength, 0});
        HttpDownloader http;
        QList<qint64> begins;
        QList<qint64> counts;
        int ends = 0;
        connect(&http, &HttpDownloader::workBegin, this, [&](qint64 m) { begins << m; });
        connect(&http, &HttpDownloader::work, this, [&](qint64 c) { counts << c; });
        connect(&http, &HttpDownloader::workEnd, this, [&] { ++ends; });
        QCOMPARE(http.get(QUrl(server.baseUrl() + u"/x"_qs)).body.size(), 300000);
        QCOMPARE(begins, QList<qint64>{max});
        QCOMPARE(counts.last(), qint64(300000));
        QCOMPARE(ends, 1);
    }

    void abortEndsTheTransfer()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/slow", {200, "late", {}, true, 5000});
        HttpDownloader http;
        server.onRequest("/slow", [&] { QTimer::singleShot(50, &http, [&] { http.abort(); }); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!http.get(QUrl(server.baseUrl() + u"/slow"_qs)).ok);
        QVERIFY(clock.elapsed() < 4000);
    }

    void fetchesManifestLines()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setBody("/brastovel/filelist.txt", "1.0.1.3,sig,\r\na.zip,,,\r\n");
        QCOMPARE(FetchManifestLines(server.baseUrl()), (QList<QByteArray>{"1.0.1.3,sig,", "a.zip,,,"}));
        QCOMPARE(server.requests().first().headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }

    void fetchFailuresThrow_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("not found") << true;
        QTest::newRow("unreachable") << false;
    }

    void fetchFailuresThrow()
    {
        QFETCH(bool, reachable);
        LocalHttpServer server;
        QVERIFY(server.listen());
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError, FetchManifestLines(reachable ? server.baseUrl() : closedPortHost()));
    }
};

QTEST_GUILESS_MAIN(TestHttpDownloader)
#include "tst_httpdownloader.moc"
