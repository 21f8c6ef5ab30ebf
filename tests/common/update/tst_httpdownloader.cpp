/*
 * Runs the downloader and the manifest fetch against a local HTTP server that plays back prepared
 * responses, including broken, slow and endless ones. A test typically sets a response for a path,
 * makes a blocking request, and checks the result and what the server recorded. Limits carry a
 * byte count, whether that count must be met exactly, a stall limit and an overall deadline.
 * Failed transfers are expected to report an error and hand out no partial body. Events keep
 * running during a request, so a timer can abort it.
 */
#include "common/update/HttpDownloader.h"
#include "common/update/UpdateCheck.h"
#include "tests/support/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// For tests where size and time are not the point: up to 1 MiB, not an exact size, and no stall
// limit given.
const HttpDownloader::Limits roomy{1024 * 1024, false, {}};

// Gives an address that refuses connections. Listening without a port number makes the system pick
// a free one; it is read while still open, and the socket closes when the function returns.
QString closedPortHost()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
}

} // namespace

// Each test function creates its own server and downloader, so recorded requests and cookies do
// not carry over from one to the next.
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
        QCOMPARE(http.get(QUrl(server.baseUrl() + u"/x"_s), roomy).body, QByteArray("body"));
        const LocalHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.headers.value("accept"), QByteArray("text/html, */*"));
        // Asks the host not to compress. compressedReplyRefused covers a host that does so anyway.
        QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("text/html"));
    }

    void followsRedirectsAndKeepsCookies()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The relative Location has to be resolved against the address of the first request, which
        // includes the server's port.
        server.setResponse("/old", {302, {}, {{"Location", "/new"}, {"Set-Cookie", "session=42; Path=/"}}, true, 0});
        server.setBody("/new", "moved");
        HttpDownloader http;
        // Exactly 5 bytes, the length of "moved". The empty body of the redirect must not be
        // measured against it.
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/old"_s), {5, true, {}});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.body, QByteArray("moved"));
        // The last request is the one for /new. Just the name and value go back to the host,
        // without the Path attribute.
        QCOMPARE(server.requests().last().headers.value("cookie"), QByteArray("session=42"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500") << 500 << true;
        // The status is a filler here, because the request goes to a closed port and the prepared
        // response is not used.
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
        const HttpDownloader::Result result = http.get(QUrl(host + u"/x"_s), roomy);
        QVERIFY(!result.ok);
        // The server did send "error page", but a failed result must not pass it on as content.
        QVERIFY(result.body.isEmpty());
        QVERIFY(!result.error.isEmpty());
    }

    // We send no credentials, so a challenge ends the transfer at once; its
    // body, like any error page, may never end and is never kept. A head
    // itself is bounded too.
    void headsThatEndTheTransfer_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<QString>("mentions");
        const QByteArray page(64 * 1024, 'p');
        // After the headers come: no length announced, no delay, no false length (-1), and a body
        // repeated without end.
        QTest::newRow("401, endless")
            << LocalHttpServer::Response{401, page, {{"WWW-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true}
            << u"401"_s;
        QTest::newRow("407, endless")
            << LocalHttpServer::Response{407, page, {{"Proxy-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true}
            << u"407"_s;
        QTest::newRow("500, endless") << LocalHttpServer::Response{500, page, {}, false, 0, -1, true} << u"500"_s;
        // Status and body are fine, so the header of 100 KiB alone must cause the failure. The
        // error is expected to name the limit, 64 * 1024 = 65536.
        QTest::newRow("head beyond 64 KiB")
            << LocalHttpServer::Response{200, "x", {{"X-Filler", QByteArray(100 * 1024, 'f')}}, true, 0} << u"65536"_s;
    }

    void headsThatEndTheTransfer()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(QString, mentions);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/x", response);
        HttpDownloader http;
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/x"_s), roomy);
        QVERIFY(!result.ok);
        QVERIFY(result.body.isEmpty());
        // The 1 MiB bound would stop an endless page sooner or later as well. Finding the status
        // in the error shows that the head decided the outcome, not the size.
        QVERIFY2(result.error.contains(mentions), qPrintable(result.error));
        QVERIFY(server.requests().first().headers.value("authorization").isEmpty());
    }

    // The deadline bounds a transfer that keeps making progress.
    void deadlineEndsATricklingHost()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The last value spaces the bytes 50 ms apart. That is well inside the 500 ms stall limit,
        // and the 30 or so bytes sent in 1.5 seconds come nowhere near 1 MiB, which leaves the
        // deadline to end the transfer.
        server.setResponse("/x", {200, "1.0.1.3,\r\n", {}, false, 0, -1, true, -1, 50});
        HttpDownloader http;
        const HttpDownloader::Result result =
            http.get(QUrl(server.baseUrl() + u"/x"_s), {1024 * 1024, false, 500ms, 1500ms});
        QVERIFY(!result.ok);
        // The deadline of 1500 ms appears in the message as seconds.
        QVERIFY2(result.error.contains(u"1.5"_s), qPrintable(result.error));
    }

    void redirectsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("to itself") << QByteArray("/loop");
        // A redirect must not lead from HTTP to a local file, so this has to fail even where the
        // file exists.
        QTest::newRow("to a file") << QByteArray("file:///etc/passwd");
    }

    void redirectsAreBounded()
    {
        QFETCH(QByteArray, location);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/loop", {302, {}, {{"Location", location}}, true, 0});
        HttpDownloader http;
        QVERIFY(!http.get(QUrl(server.baseUrl() + u"/loop"_s), roomy).ok);
        // Eleven is the first request plus ten followed redirects. The file row stays far below
        // that, as its target is not on the server.
        QVERIFY(server.requestCount("/loop") <= 11);
    }

    // What the host sends against what the caller allows: 100 bytes, exactly
    // or at most.
    void sizeBounds_data()
    {
        // With "exact" set, a body must have 100 bytes; without it, 100 is the most it may have.
        // The bodies of 99, 100 and 101 bytes sit right around that edge.
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("ok");
        const QByteArray hundred(100, 'h');
        const QByteArray more(101, 'm');
        const QByteArray fewer(99, 'f');
        QTest::newRow("exact size") << LocalHttpServer::Response{200, hundred, {}, true, 0} << true << true;
        // Without an announced length the end of the connection marks the end of the body, so the
        // bytes have to be counted as they arrive.
        QTest::newRow("exact size, no length") << LocalHttpServer::Response{200, hundred, {}, false, 0} << true << true;
        QTest::newRow("a byte more, no length") << LocalHttpServer::Response{200, more, {}, false, 0} << true << false;
        QTest::newRow("a byte short") << LocalHttpServer::Response{200, fewer, {}, true, 0} << true << false;
        QTest::newRow("a byte short, no length")
            << LocalHttpServer::Response{200, fewer, {}, false, 0} << true << false;
        // The body has the right 100 bytes, but the head promises 50. The announced length must
        // not let a mismatch pass.
        QTest::newRow("length announces less")
            << LocalHttpServer::Response{200, hundred, {}, true, 0, 50} << true << false;
        QTest::newRow("length announces more")
            << LocalHttpServer::Response{200, hundred, {}, true, 0, 1000} << true << false;
        // The 100 bytes match at first and then repeat, so the transfer has to fail on what
        // follows instead of waiting for an end.
        QTest::newRow("endless body") << LocalHttpServer::Response{200, hundred, {}, false, 0, -1, true} << true
                                      << false;
        QTest::newRow("within the bound") << LocalHttpServer::Response{200, fewer, {}, true, 0} << false << true;
        QTest::newRow("beyond the bound") << LocalHttpServer::Response{200, more, {}, false, 0} << false << false;
        // The 99 bytes sent would fit, but the announced 101 do not, and that is enough to refuse.
        QTest::newRow("announced beyond the bound")
            << LocalHttpServer::Response{200, fewer, {}, true, 0, 101} << false << false;
        QTest::newRow("endless within nothing")
            << LocalHttpServer::Response{200, fewer, {}, false, 0, -1, true} << false << false;
    }

    void sizeBounds()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, exact);
        QFETCH(bool, ok);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/x", response);
        HttpDownloader http;
        QElapsedTimer clock;
        clock.start();
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/x"_s), {100, exact, {}});
        QCOMPARE(result.ok, ok);
        // No stall limit is given, so the size bound has to end the endless rows. Ten seconds
        // leaves a slow machine ample room.
        QVERIFY(clock.elapsed() < 10000);
        if (ok)
            QCOMPARE(result.body, response.body);
        else
            QVERIFY(result.body.isEmpty() && !result.error.isEmpty());
    }

    // Asked for identity, a host that compresses all the same is refused
    // instead of inflated.
    void compressedReplyRefused()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // "hello" compressed with gzip.
        const QByteArray gzip = QByteArray::fromHex("1f8b08000000000002ffcb48cdc9c9070086a6103605000000");
        // The body is tiny and its length is right, so the encoding header is the one thing that
        // can cause the refusal.
        server.setResponse("/x", {200, gzip, {{"Content-Encoding", "gzip"}}, true, 0});
        HttpDownloader http;
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/x"_s), roomy);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(u"압축"_s), qPrintable(result.error));
    }

    void streamsToASink()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The odd 17 bytes leave a last piece that does not fill a round-sized buffer. The memory
        // is uninitialized, so the loop below must fill every byte.
        QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The product cut to a char runs through 256 different values before it repeats, so lost
        // or shifted bytes change the comparison.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7);
        server.setBody("/x", body);
        HttpDownloader http;
        QByteArray received;
        int pieces = 0;
        const HttpDownloader::Result result =
            http.get(QUrl(server.baseUrl() + u"/x"_s), {body.size(), true, {}}, [&](const char *data, qint64 size) {
                // Copies the piece, since the data is handed over as a bare pointer for the call.
                // Returning true asks for more.
                received.append(data, size);
                ++pieces;
                return true;
            });
        QVERIFY2(result.ok, qPrintable(result.error));
        // With a sink the bytes go there instead, and the result's body stays empty even on
        // success.
        QVERIFY(result.body.isEmpty());
        // More than one call shows that the body is passed on in parts and not collected first.
        QVERIFY(pieces > 1);
        QVERIFY(received == body);

        // A sink that cannot take more ends the transfer as failed.
        const auto refused = http.get(QUrl(server.baseUrl() + u"/x"_s), {body.size(), true, {}},
                                      [](const char *, qint64) { return false; });
        // The host sends the right number of bytes, so the sink's false alone makes this fail.
        QVERIFY(!refused.ok);
    }

    // A stall limit ends a wait without progress, however the host stalls;
    // a host that answers within it is not cut short.
    void stallLimit_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("ok");
        const QByteArray body(1000, 'b');
        // The fifth value delays the answer in milliseconds: 100 is within the limit of 700, while
        // the 3600000 in the next row is an hour.
        QTest::newRow("answers in time") << LocalHttpServer::Response{200, body, {}, true, 100} << true;
        QTest::newRow("never answers") << LocalHttpServer::Response{200, body, {}, true, 3600000} << false;
        // The host sends 500 of the announced 1000 bytes and then goes quiet, so the limit has to
        // apply after data has begun to arrive as well.
        QTest::newRow("stops mid-body") << LocalHttpServer::Response{200, body, {}, true, 0, -1, false, 500} << false;
    }

    void stallLimit()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, ok);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/x", response);
        HttpDownloader http;
        QElapsedTimer clock;
        clock.start();
        // No deadline is given here, which leaves the 700 ms stall limit to end the silent rows.
        const HttpDownloader::Result result = http.get(QUrl(server.baseUrl() + u"/x"_s), {1000, true, 700ms});
        QCOMPARE(result.ok, ok);
        if (!ok) {
            // Ending much earlier would mean that something other than the limit failed. The 100
            // ms below 700 allow for timer tolerance.
            QVERIFY(clock.elapsed() >= 600);
            QVERIFY(clock.elapsed() < 5000);
            QVERIFY2(result.error.contains(u"응답이 없습니다"_s), qPrintable(result.error));
        }
    }

    void progress_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("max");
        QTest::newRow("length announced") << true << qint64(300000);
        // A maximum of 0 tells the receiver that the total is unknown.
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
        // Signals within one thread call these directly, so the lists are complete by the time
        // get() returns.
        connect(&http, &HttpDownloader::workBegin, this, [&](qint64 m) { begins << m; });
        connect(&http, &HttpDownloader::work, this, [&](qint64 c) { counts << c; });
        connect(&http, &HttpDownloader::workEnd, this, [&] { ++ends; });
        QCOMPARE(http.get(QUrl(server.baseUrl() + u"/x"_s), {300000, true, {}}).body.size(), 300000);
        // Compares the whole list, so a second workBegin in the same transfer would fail too.
        QCOMPARE(begins, QList<qint64>{max});
        // The counts are running totals, not piece sizes, so the last one equals the body's
        // length.
        QCOMPARE(counts.last(), qint64(300000));
        QCOMPARE(ends, 1);
    }

    void abortEndsTheTransfer()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/slow", {200, "late", {}, true, 5000});
        HttpDownloader http;
        // Registered before get(), which blocks. The abort is timed from the arrival of the
        // request, so it meets a transfer that is waiting for its answer. Having http as context
        // cancels the timer if the downloader is gone.
        server.onRequest("/slow", [&] { QTimer::singleShot(50, &http, [&] { http.abort(); }); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!http.get(QUrl(server.baseUrl() + u"/slow"_s), roomy).ok);
        // The answer would come after 5000 ms, so ending before 4000 shows that the abort did it.
        QVERIFY(clock.elapsed() < 4000);
    }

    void fetchesManifestLines()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The fetch is given just the base address and adds this path itself.
        server.setBody("/brastovel/filelist.txt", "1.0.1.3,sig,\r\na.zip,,,\r\n");
        // Line ends are stripped, and the final one does not produce an empty third line.
        QCOMPARE(FetchManifestLines(server.baseUrl(), 30s, 60s), (QList<QByteArray>{"1.0.1.3,sig,", "a.zip,,,"}));
        QCOMPARE(server.requests().first().headers.value("user-agent"),
                 QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }

    void fetchFailuresThrow_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("reachable");
        const QByteArray mebibyte(1024 * 1024, 'm');
        QTest::newRow("not found") << LocalHttpServer::Response{404, "no", {}, true, 0} << true;
        QTest::newRow("unreachable") << LocalHttpServer::Response{} << false;
        // One byte more than allowed and no length announced, so it can be noticed only by
        // counting.
        QTest::newRow("longer than 1 MiB") << LocalHttpServer::Response{200, mebibyte + 'x', {}, false, 0} << true;
        QTest::newRow("silent") << LocalHttpServer::Response{200, "1.0.1.3,", {}, true, 3600000} << true;
        // A byte every 100 ms never lets the stall limit pass; the deadline does.
        QTest::newRow("trickling") << LocalHttpServer::Response{200, "1.0.1.3,\r\n", {}, false, 0, -1, true, -1, 100}
                                   << true;
    }

    void fetchFailuresThrow()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, reachable);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/brastovel/filelist.txt", response);
        // Whatever the cause, the caller sees one exception type. The 500 ms stall limit ends the
        // silent host, and the 3 s deadline the one sending a byte every 100 ms.
        QVERIFY_THROWS_EXCEPTION(UpdateFetchError,
                                 FetchManifestLines(reachable ? server.baseUrl() : closedPortHost(), 500ms, 3s));
    }

    void manifestOfExactly1MiBIsFetched()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The first line takes 10 bytes, 8 characters and the line end, so the total is exactly
        // 1024 * 1024. The failing row above has one byte more.
        QByteArray body = "1.0.1.3,\r\n" + QByteArray(1024 * 1024 - 10, 'x');
        server.setResponse("/brastovel/filelist.txt", {200, body, {}, false, 0});
        // The second line has no line end and still counts.
        QCOMPARE(FetchManifestLines(server.baseUrl(), 30s, 60s).size(), 2);
    }
};

// Creates an application without a GUI: the transfers need an event loop but no display.
QTEST_GUILESS_MAIN(TestHttpDownloader)
#include "tst_httpdownloader.moc"
