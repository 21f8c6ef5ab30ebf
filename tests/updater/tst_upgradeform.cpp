/*
 * Drives the real upgrade form against a local HTTP server and checks what a user and the disk
 * would show afterwards. A typical test publishes a signed manifest and archives, calls start(),
 * waits for the recorded restart that ends a run, and then compares the label, the countdown, the
 * request counts and the files. The order matters: responses, installation problems and old state
 * go in before start(), whereas launcher, pause and time limits are replaced after it, because
 * start() creates the form. Message boxes are answered from a static script, so an answer must be
 * queued before its box opens.
 */
#include "UpgradeRun.h"
#include "common/Fields.h"
#include "common/RunProgram.h"
#include "common/ui/Dialogs.h"
#include "tools/tarnwick-publish/ZipBuilder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using TestManifest::sha256Hex;

namespace {

QByteArray zipOf(const QByteArray &name, const QByteArray &data)
{
    return ZipBuilder().add(name, data).build();
}

// Builds a manifest line whose digest and size match the given archive, so a row that wants a bad
// line changes one thing only. For an archive b.zip of 120 bytes without target or command it
// gives "b.zip,,,", the 64 hex digits, then ",120,".
QByteArray fileLine(const QByteArray &name, const QByteArray &archive, const QByteArray &target = {},
                    const QByteArray &runAfter = {})
{
    return name + ',' + target + ',' + runAfter + ',' + sha256Hex(archive) + ',' + QByteArray::number(archive.size())
           + ',';
}

// Bit-by-bit CRC-32 as gzip's trailer needs it, taken over the uncompressed data. It is slow but
// has no table to get wrong, and the largest input here is 16 MiB.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        // The mask 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// data as a gzip member: qCompress's zlib stream without its size prefix,
// header and checksum, between gzip's own header and trailer.
QByteArray gzipOf(const QByteArray &data)
{
    // qCompress puts a 4-byte length before the 2-byte zlib header, hence 6 bytes off the front.
    // The 4 bytes off the end are zlib's Adler-32, for which gzip has a CRC-32 instead.
    const QByteArray deflated = qCompress(data, 9).mid(6).chopped(4);
    // The trailer's order is fixed by the gzip format: checksum first, then the uncompressed size,
    // both little-endian.
    return QByteArray::fromHex("1f8b08000000000002ff") + deflated + littleEndian32(crc32Of(data))
           + littleEndian32(quint32(data.size()));
}

// Lowers the largest file this process may write while it lives; a write
// beyond it fails as on a full disk instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Saves the old limit and signal handler for the destructor. Both belong to the whole process,
    // so other files written meanwhile are limited too, and the object should live no longer than
    // the run it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. Once it is ignored, write() returns an error that
        // the updater can handle.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Just the soft limit changes. A process without privileges may raise that again up to the
        // hard limit but could not restore a lowered hard limit. The minimum is needed because
        // setrlimit refuses a soft limit above the hard one.
        lowered.rlim_cur = std::min(bytes, m_saved.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // Restored after the limit, so no write can meet the low limit with the deadly default
        // action back in place.
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy would restore the saved limit a second time, possibly while another object still
    // needs its own.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

// A missing file and an empty one both give an empty array, so callers compare against contents
// that are not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The label's fixed width shows its whole text.
bool fitsItsLabel(const QLabel *label)
{
    return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width();
}

// The label's closing texts for common outcomes. This one stands for a manifest that could not be
// fetched and also for one whose signature is not accepted, so the label alone does not tell the
// two apart.
const QString noServer = u"서버에 접속할 수가 없습니다."_s;
const QString upToDate = u"최신 버전이 설치되어 있습니다."_s;
const QString upgrading = u"Brastovel을 업그레이드 중입니다."_s;

} // namespace

class TestUpgradeForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. The dialog script
    // is static, so answers and boxes left over from one row would otherwise count in the next.
    void init() { Dialogs::Script::clear(); }

    // Reads the window straight after start(), before the event loop has run, so Timer1 cannot
    // have fired and the waiting text is still there.
    void startsInItsWaitingState()
    {
        UpgradeRun run;
        run.start();
        QCOMPARE(run.form->windowTitle(), u"Brastovel 자동 업데이트"_s);
        QCOMPARE(run.form->LabelFile->text(), u"자동 업데이트 준비중..."_s);
        QCOMPARE(run.form->Timer1.interval(), 500);
        QCOMPARE(run.form->size(), QSize(250, 154));
    }

    // The manifest's version against the installed 1.0.1.2.
    void versions_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("countdown");
        QTest::newRow("1.0.1.10 is newer")
            << TestManifest::sign({TestManifest::release("1.0.1.10")}) << upgrading << false;
        // The third part decides, 2 against 1, so the missing fourth part does not matter here.
        // The malformed rows below hold the opposite case.
        QTest::newRow("1.0.2 is newer") << TestManifest::sign({TestManifest::release("1.0.2")}) << upgrading << false;
        QTest::newRow("equal") << TestManifest::sign({TestManifest::release("1.0.1.2")}) << upToDate << true;
        QTest::newRow("older") << TestManifest::sign({TestManifest::release("1.0.0.99")}) << upToDate << true;
        // Without a comma there is no field for a signature.
        QTest::newRow("version line without a comma") << QByteArray("1.0.1.3\r\n") << noServer << true;
    }

    void versions()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, label);
        QFETCH(bool, countdown);
        UpgradeRun run;
        run.server.setBody("/brastovel/filelist.txt", manifest);
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), label);
        QCOMPARE(run.countdown, countdown ? expectedCountdown() : QStringList());
        // Comparing the whole list also catches a second restart or another program started on the
        // way.
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
        QCOMPARE(run.showStates, QList<int>{5});
        QVERIFY(!run.form->isVisible());
        QCOMPARE(run.server.requestCount("/brastovel/filelist.txt"), 1);
        QVERIFY(Dialogs::Script::shown().isEmpty());
    }

    void malformedVersionStopsWithErrorBox_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("empty version") << QByteArray();
        QTest::newRow("fourth part missing where it decides") << QByteArray("1.0.1");
        QTest::newRow("not a number") << QByteArray("1.x.1.2");
    }

    // The one outcome here that does not restart by itself. The test first shows that the run
    // stands still behind its error box, then closes the window as a user would.
    void malformedVersionStopsWithErrorBox()
    {
        QFETCH(QByteArray, version);
        UpgradeRun run;
        run.publish({TestManifest::release(version)});
        // Queued before start(), because the box opens while the event loop runs and would find no
        // answer there.
        Dialogs::Script::answer(QMessageBox::Ok);
        run.start();
        QVERIFY(QTest::qWaitFor([] { return !Dialogs::Script::shown().isEmpty(); }, 10000));
        QCOMPARE(Dialogs::Script::shown().first().icon, Dialogs::Icon::Critical);
        // What failed and what follows, in Korean, before the reason.
        const QString text = Dialogs::Script::shown().first().text;
        QVERIFY2(text.startsWith(u"업데이트 정보의 버전 \""_s + QString::fromLatin1(version)
                                 + u"\"을(를) 읽을 수 없어 업데이트를 멈춥니다."_s),
                 qPrintable(text));
        // Leaves time for a restart that should not come, since an empty list right after the box
        // would prove little.
        QTest::qWait(100);
        QVERIFY(run.launched.isEmpty());
        QVERIFY(run.form->isVisible());

        // The window stays until closed; closing asks, and Yes restarts.
        Dialogs::Script::answer(QMessageBox::Yes);
        // The queued Yes lets close() succeed, and the restart has been recorded by the time it
        // returns, so no waiting is needed. It comes without a countdown.
        QVERIFY(run.form->close());
        QCOMPARE(Dialogs::Script::shown().last().text, u"업데이트를 취소할까요?"_s);
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
        QVERIFY(run.countdown.isEmpty());
    }

    void manifestNotUsable_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<int>("status");
        const QByteArray archive = zipOf("a.txt", "new");
        // A sound release and archive line from which most rows start, so that a refusal comes
        // from the one thing a row changes.
        const QList<QByteArray> lines{TestManifest::release("1.0.1.3"), fileLine("a.zip", archive)};
        const QByteArray otherKey =
            QByteArray::fromHex("4a8f1a5d3c2b1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f"
                                "e3c6a1a3fb5e1d0a3c4e6f8a7b9c2d4e6f8a0b2c4d6e8f0a1b3c5d7e9f1a2b3c");
        QByteArray altered = TestManifest::sign(lines);
        // Fills the empty target field and keeps the number of commas. The line still parses, and
        // its digest and size still fit the archive, which leaves the signature to catch the
        // change.
        altered.replace("a.zip,,", "a.zip,sub\\,");
        QTest::newRow("bad signature") << TestManifest::sign(lines, otherKey) << 200;
        QTest::newRow("line altered after signing") << altered << 200;
        QTest::newRow("line added after signing") << TestManifest::sign(lines) + fileLine("b.zip", archive) << 200;
        QTest::newRow("unsigned") << QByteArray("1.0.1.3,\r\n" + fileLine("a.zip", archive)) << 200;
        QTest::newRow("empty") << QByteArray() << 200;
        // The body is a good manifest, so the status alone makes it unusable.
        QTest::newRow("not found") << TestManifest::sign(lines) << 404;
    }

    void manifestNotUsable()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(int, status);
        UpgradeRun run;
        run.server.setResponse("/brastovel/filelist.txt", {status, manifest, {}, true, 0});
        // The archive is there to be had, so the count of 0 below means it was not asked for.
        run.serve("a.zip", zipOf("a.txt", "new"));
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), noServer);
        QCOMPARE(run.countdown, expectedCountdown());
        QCOMPARE(run.server.requestCount("/brastovel/a.zip"), 0);
        QCOMPARE(run.launched.size(), 1);
    }

    // A value of installation.ini the run cannot use is named, nothing is
    // fetched, and the client is restarted as after any failure.
    void unusableInstallationValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("update host") << u"UpdateHost"_s << u"=x"_s;
        QTest::newRow("public key") << u"UpdatePublicKey"_s << u"00ff"_s;
    }

    // A good manifest is waiting on the server, so the request count of 0 shows that the bad
    // setting ended the run before any network use.
    void unusableInstallationValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        UpgradeRun run;
        run.publish({TestManifest::release("1.0.1.3")});
        // Has to come before start(), which copies the list into the settings it hands to the
        // form.
        run.problems = {{key, value}};
        Dialogs::Script::answer(QMessageBox::Ok);
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), u"installation.ini의 %1 값이 잘못되었습니다."_s.arg(key));
        const auto shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        // The box must show the same words notice() gives for this key and value, so the text is
        // taken from there and not repeated here.
        QCOMPARE(shown[0].text, InstallationSettings::notice({key, value}));
        QCOMPARE(run.server.requestCount("/brastovel/filelist.txt"), 0);
        QCOMPARE(run.countdown, expectedCountdown());
    }

    void unreachableHost()
    {
        UpgradeRun run;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port is read while the server still listens and closed right after, which leaves an
        // address where nothing answers.
        const QString host = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        closed.close();
        run.start("1.0.1.2", host);
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), noServer);
        QCOMPARE(run.countdown, expectedCountdown());
    }

    // The second of two archives is bad in some way: the run fails with its
    // URL, the first stays downloaded and nothing is installed.
    void downloadPhase_data()
    {
        QTest::addColumn<QByteArray>("secondLine");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QByteArray>("secondServed"); // served under the line's archive name
        QTest::addColumn<QByteArray>("failedName");   // empty: the run succeeds
        const QByteArray b = zipOf("b.txt", "bee");
        QTest::newRow("two archives saved") << fileLine("b.zip", b) << true << b << QByteArray();
        // The digest and size in the line are those of empty data and match what is served, yet an
        // empty archive still counts as failed.
        QTest::newRow("0-byte archive") << fileLine("b.zip", QByteArray()) << true << QByteArray()
                                        << QByteArray("b.zip");
        QTest::newRow("404") << fileLine("b.zip", b) << false << b << QByteArray("b.zip");
        QTest::newRow("tampered archive")
            << fileLine("b.zip", b) << true << zipOf("b.txt", "wasp") << QByteArray("b.zip");
        QTest::newRow("no digest") << QByteArray("b.zip,,,") << true << b << QByteArray("b.zip");
        // Of the right length, 64 characters, but the last is not a hex digit.
        QTest::newRow("malformed digest")
            << QByteArray("b.zip,,," + sha256Hex(b).left(63) + "g,") << true << b << QByteArray("b.zip");
        QTest::newRow("archive name climbs out") << fileLine("../b.zip", b) << true << b << QByteArray("../b.zip");
        // A backslash separates folders in manifest names too, although on Linux it is an ordinary
        // character in a file name.
        QTest::newRow("archive name with a folder") << fileLine("x\\b.zip", b) << true << b << QByteArray("x\\b.zip");
        QTest::newRow("target climbs out") << fileLine("b.zip", b, "..\\..\\") << true << b << QByteArray("b.zip");
        // Starts inside the installation, but the depth runs 1, 0, -1, 0: the second ".." leaves
        // it. A check of the beginning alone would let this pass.
        QTest::newRow("target climbs out midway")
            << fileLine("b.zip", b, "sub\\..\\..\\x\\") << true << b << QByteArray("b.zip");
        QTest::newRow("absolute target") << fileLine("b.zip", b, "/etc/") << true << b << QByteArray("b.zip");
        QTest::newRow("target on a drive") << fileLine("b.zip", b, "C:\\x\\") << true << b << QByteArray("b.zip");
        QTest::newRow("command climbs out")
            << fileLine("b.zip", b, {}, "../../../usr/bin/touch x") << true << b << QByteArray("b.zip");
        QTest::newRow("absolute command")
            << fileLine("b.zip", b, {}, "/usr/bin/touch x") << true << b << QByteArray("b.zip");
        QTest::newRow("no size") << QByteArray("b.zip,,," + sha256Hex(b) + ",") << true << b << QByteArray("b.zip");
        // Digest and archive agree and the size is one too small, so the size has to be checked in
        // its own right.
        QTest::newRow("size a byte short")
            << QByteArray("b.zip,,," + sha256Hex(b) + "," + QByteArray::number(b.size() - 1) + ",") << true << b
            << QByteArray("b.zip");
        // 251 + 4 = 255 bytes is the longest file name common Linux file systems take. A temporary
        // name made by adding to it would not fit, so this row must succeed without one.
        const QByteArray longName = QByteArray(251, 'b') + ".zip";
        QTest::newRow("255-byte archive name") << fileLine(longName, b) << true << b << QByteArray();
    }

    // The first archive is good in each row, so it shows how far a failed run got: downloaded, but
    // not installed, because installing waits until the whole list has arrived.
    void downloadPhase()
    {
        QFETCH(QByteArray, secondLine);
        QFETCH(bool, served);
        QFETCH(QByteArray, secondServed);
        QFETCH(QByteArray, failedName);
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", "ay");
        run.serve("a.zip", a);
        // Left unserved, the path gives the server nothing to send, which is the 404 row. Field 1
        // of the line is the archive name, so odd names are served exactly as the manifest spells
        // them.
        if (served)
            run.serve(GetField(secondLine, 1), secondServed);
        run.publish({TestManifest::release("1.0.1.3"), fileLine("a.zip", a), secondLine});
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.launched.size(), 1);

        if (failedName.isEmpty()) {
            // The folder listing is sorted by name, so a.zip comes first in both successful rows.
            QCOMPARE(run.downloaded(), (QStringList{u"a.zip"_s, QString::fromLatin1(GetField(secondLine, 1))}));
            QCOMPARE(readFile(run.appDir + u"a.txt"_s), QByteArray("ay"));
            QCOMPARE(readFile(run.appDir + u"b.txt"_s), QByteArray("bee"));
            QVERIFY(run.countdown.isEmpty());
            return;
        }
        // On failure the label keeps the URL of the archive that failed, whatever the cause.
        QCOMPARE(run.form->LabelFile->text(), run.url(failedName));
        QCOMPARE(run.countdown, expectedCountdown());
        QCOMPARE(run.downloaded(), QStringList{u"a.zip"_s});
        QCOMPARE(run.installed(), QStringList());
        // Seen from the Update folder, "../b.zip" would land in the installation folder, where
        // installed() lists it. Seen from the installation folder it would land beside it, which
        // is checked here.
        QVERIFY(!QFile::exists(run.dir.filePath(u"../b.zip"_s)));
    }

    // Hosts that would hold the updater without end or feed it without
    // bound: each ends the run, nothing is left behind or installed, and the
    // client is started again once.
    void hostileHosts_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("label"); // what LabelFile shows at the end; "URL": the archive's
        const QByteArray a = zipOf("a.txt", QByteArray(64 * 1024, 'a'));
        const QByteArray manifest("/brastovel/filelist.txt");
        const QByteArray archive("/brastovel/a.zip");
        // A correctly signed manifest with 1048576 newlines behind it, which takes the whole just
        // over the limit of 1 MiB.
        const QByteArray bigManifest = TestManifest::sign({TestManifest::release("1.0.1.3"), fileLine("a.zip", a)})
                                       + QByteArray(1024 * 1024, '\n');
        using Response = LocalHttpServer::Response;
        QTest::newRow("endless manifest")
            << manifest << Response{200, "1.0.1.3,\r\n", {}, false, 0, -1, true} << false << noServer;
        QTest::newRow("manifest beyond 1 MiB")
            << manifest << Response{200, bigManifest, {}, false, 0} << false << noServer;
        // The row says "URL" because the address belongs to a server that does not exist until the
        // test function creates its run.
        QTest::newRow("endless archive") << archive << Response{200, a, {}, false, 0, -1, true} << false << u"URL"_s;
        // Twice the size in the manifest and no length announced, so the excess shows only by
        // counting what arrives.
        QTest::newRow("oversize archive") << archive << Response{200, a + a, {}, false, 0} << false << u"URL"_s;
        QTest::newRow("Content-Length says less")
            << archive << Response{200, a, {}, true, 0, a.size() - 1} << false << u"URL"_s;
        QTest::newRow("Content-Length says more")
            << archive << Response{200, a, {}, true, 0, a.size() * 1000} << false << u"URL"_s;
        // 16 MiB of zeros shrink to a small reply, so a client that unpacked it would receive far
        // more than the line's size allows.
        QTest::newRow("gzip reply")
            << archive
            << Response{200, gzipOf(QByteArray(16 * 1024 * 1024, '\0')), {{"Content-Encoding", "gzip"}}, true, 0}
            << false << u"URL"_s;
        // Half the archive arrives and then nothing more, so the user's cancel must end a transfer
        // that makes no progress.
        QTest::newRow("stall, then cancel")
            << archive << Response{200, a, {}, true, 0, -1, false, a.size() / 2} << true << QString();
        // A byte every 50 ms: progress that never ends, until the user cancels.
        QTest::newRow("trickle, then cancel")
            << archive << Response{200, a, {}, false, 0, -1, false, -1, 50} << true << QString();
        // Challenges whose bodies never end; we have no credentials to give.
        const QByteArray page(64 * 1024, 'p');
        QTest::newRow("401, endless manifest")
            << manifest << Response{401, page, {{"WWW-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true} << false
            << noServer;
        QTest::newRow("407, endless archive")
            << archive << Response{407, page, {{"Proxy-Authenticate", "Basic realm=\"x\""}}, false, 0, -1, true}
            << false << u"URL"_s;
    }

    void hostileHosts()
    {
        QFETCH(QByteArray, path);
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, cancel);
        QFETCH(QString, label);
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", QByteArray(64 * 1024, 'a'));
        run.publish({TestManifest::release("1.0.1.3"), fileLine("a.zip", a)});
        // The good answers go in first and the row's response then replaces one of them, so the
        // rest of the run meets a well-behaved host.
        run.serve("a.zip", a);
        run.server.setResponse(path, response);
        if (cancel) {
            run.server.onRequest(path, [&] {
                Dialogs::Script::answer(QMessageBox::Yes);
                // The half second puts the close in the middle of the transfer. With the form as
                // context, the timer is dropped if the form goes first.
                QTimer::singleShot(500, run.form.get(), [&] { run.form->close(); });
            });
        }
        run.start();
        QVERIFY(run.waitForRestart());
        // A late second restart would show up in this time and break the comparison below.
        QTest::qWait(100);
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
        QCOMPARE(run.installed(), QStringList());
        QCOMPARE(run.downloaded(), QStringList());
        // Asking for identity tells the host not to compress. Because the request sets this header
        // itself, Qt also leaves a compressed body as it is, so the byte count is that of the
        // bytes on the wire.
        QCOMPARE(run.server.requests().last().headers.value("accept-encoding"), QByteArray("identity"));
        if (cancel) {
            // The one box is the question whether to cancel. Ending a stuck transfer on request
            // must not add an error box or a countdown.
            QCOMPARE(Dialogs::Script::shown().size(), 1);
            QVERIFY(run.countdown.isEmpty());
        } else {
            QCOMPARE(run.form->LabelFile->text(), label == u"URL" ? run.url("a.zip") : label);
            QCOMPARE(run.countdown, expectedCountdown());
        }
    }

    // A signed line whose quote would close the quoted target folder early
    // and make the rest the program: nothing is fetched or started.
    void quotedTargetStartsNothing()
    {
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", "a");
        run.serve("a.zip", a);
        run.publish({TestManifest::release("1.0.1.3"),
                     fileLine("a.zip", a, "\"", "../../../../../bin/sh\" -c \"touch pwned\"")});
        run.start();
        QVERIFY(run.waitForRestart());
        QTest::qWait(100);
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
        // An empty Update folder shows that the line was refused before its archive was fetched,
        // although digest and size are right.
        QCOMPARE(run.downloaded(), QStringList());
        QCOMPARE(run.form->LabelFile->text(), run.url("a.zip"));
    }

    // An archive that cannot be installed whole leaves the installation as
    // it was, the updater included, and nothing beside it.
    void installFailures_data()
    {
        QTest::addColumn<QByteArray>("archiveName");
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<bool>("fullDisk");
        // Longer than the 255 bytes a file name may have, so creating this entry fails on the disk
        // and not in the reading of the archive.
        const QByteArray tooLong(300, 'n');
        QTest::newRow("self-update on a full disk")
            << QByteArray("tarnwick._ex")
            << ZipBuilder().add("tarnwick", QByteArray(4 * 1024 * 1024, '\0'), 0755).build() << true;
        // The updater's entry comes first and could be written. It must still not be in place when
        // the second entry fails.
        QTest::newRow("self-update with a name too long")
            << QByteArray("tarnwick._ex") << ZipBuilder().add("tarnwick", "new updater", 0755).add(tooLong, "x").build()
            << false;
        // The bad entry sits between two good ones: the client before it has to stay the old one,
        // and z.txt after it must not appear.
        QTest::newRow("name too long mid-archive")
            << QByteArray("client.zip")
            << ZipBuilder().add("Brastovel", "new client").add(tooLong, "x").add("z.txt", "z").build() << false;
        // A folder of this name exists already, so the file cannot take its place.
        QTest::newRow("folder's name mid-archive")
            << QByteArray("client.zip")
            << ZipBuilder().add("Brastovel", "new client").add("sounds", "x").add("z.txt", "z").build() << false;
    }

    void installFailures()
    {
        QFETCH(QByteArray, archiveName);
        QFETCH(QByteArray, zip);
        QFETCH(bool, fullDisk);
        UpgradeRun run;
        // A QVERIFY that fails in here leaves just the lambda. The test goes on but is still
        // marked as failed.
        auto write = [&](const QString &name, const QByteArray &data) {
            QFile file(run.appDir + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        };
        write(u"Brastovel"_s, "old client");
        write(u"tarnwick"_s, "running updater");
        QVERIFY(QDir(run.appDir).mkdir(u"sounds"_s));
        run.serve(archiveName, zip);
        run.publish({TestManifest::release("1.0.1.3"), fileLine(archiveName, zip)});
        {
            // Files can grow no further than 256 KiB: the archive is saved,
            // its 4 MiB entry is not.
            const FileSizeLimit limit(fullDisk ? 256 * 1024 : RLIM_INFINITY);
            run.start();
            // The wait belongs inside the scope, because the installing happens while it runs and
            // the limit ends with the block. The files are read after that, under the normal
            // limit.
            QVERIFY(run.waitForRestart());
        }
        QCOMPARE(readFile(run.appDir + u"Brastovel"_s), QByteArray("old client"));
        QCOMPARE(readFile(run.appDir + u"tarnwick"_s), QByteArray("running updater"));
        QVERIFY(QFileInfo(run.appDir + u"sounds"_s).isDir());
        // Hidden files are listed as well, so a temporary file under a dotted name would be
        // noticed. The updater's own record is expected even after a failed install.
        QCOMPARE(QDir(run.appDir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{u"Brastovel"_s, u"tarnwick"_s, u"update-state"_s}));
    }

    // The countdown keeps the window painting and its timers running, but
    // acts on nothing: closing the window meanwhile neither asks nor restarts.
    void countdownActsOnNoInput()
    {
        UpgradeRun run;
        run.publish({TestManifest::release("1.0.1.2")});
        run.start();
        QList<bool> closed;
        // Replaces the recording pause that start() has just set, so it must come after start()
        // and before the event loop runs.
        run.form->setPause([&](int) {
            run.countdown << run.form->LabelTime->text();
            // Due 10 ms into a pause of 80 ms, so the close happens while the real pause is
            // running.
            QTimer::singleShot(10, run.form.get(), [&] { closed << run.form->close(); });
            TUpgradeForm::countdownPause(80);
        });
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.countdown, expectedCountdown());
        // One refused close for each of the five countdown steps. The count also proves that
        // timers fire during the pause, since otherwise the list would be short.
        QCOMPARE(closed, QList<bool>(5, false));
        QVERIFY(Dialogs::Script::shown().isEmpty());
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
    }

    // Range 0 to 0 is a busy bar; the bar shows empty instead, before any
    // transfer and after one without an announced size.
    void progressBarDrawnEmpty()
    {
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", "ay");
        run.publish({TestManifest::release("1.0.1.3"), fileLine("a.zip", a)});
        // No length is announced, so the bar has no maximum to work with during this transfer.
        run.server.setResponse("/brastovel/a.zip", {200, a, {}, false, 0});
        run.start();
        const QProgressBar *bar = run.form->ProgressBar1;
        // Checked before the event loop runs, which is the state before any transfer.
        QVERIFY(bar->maximum() > bar->minimum());
        QCOMPARE(bar->value(), bar->minimum());
        QVERIFY(run.waitForRestart());
        QVERIFY(bar->maximum() > bar->minimum());
        QCOMPARE(bar->value(), bar->minimum());
    }

    // The user closes the window while the second of three archives is on its way.
    void cancelDuringSecondDownload_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Yes") << QMessageBox::Yes;
        QTest::newRow("No") << QMessageBox::No;
    }

    // Both answers lead to exactly one restart without a countdown. They differ in the rest of the
    // list: Yes drops b.zip and c.zip, No lets the run finish as if nothing had been asked.
    void cancelDuringSecondDownload()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        UpgradeRun run;
        QList<QByteArray> lines{TestManifest::release("1.0.1.3")};
        for (const QByteArray name : {"a", "b", "c"}) {
            const QByteArray archive = zipOf(name + ".txt", name);
            lines << fileLine(name + ".zip", archive);
            run.serve(name + ".zip", archive);
        }
        run.publish(lines);
        // The same content as the line describes, held back for 300 ms, so that after No the
        // archive still passes its checks.
        LocalHttpServer::Response slow{200, zipOf("b.txt", "b"), {}, true, 300};
        run.server.setResponse("/brastovel/b.zip", slow);
        run.server.onRequest("/brastovel/b.zip", [&] {
            Dialogs::Script::answer(answer);
            // 50 ms after the request is well inside the delay of 300 ms, so the question comes
            // while b.zip is on its way.
            QTimer::singleShot(50, run.form.get(), [&] { run.form->close(); });
        });
        run.start();
        QVERIFY(run.waitForRestart());
        // Longer than the server's delay, so a reply that comes after the cancel has had its
        // chance to continue the run or restart again.
        QTest::qWait(400);
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown().first().text, u"업데이트를 취소할까요?"_s);
        QCOMPARE(Dialogs::Script::shown().first().icon, Dialogs::Icon::Information);
        QCOMPARE(Dialogs::Script::shown().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
        QVERIFY(run.countdown.isEmpty());

        if (answer == QMessageBox::Yes) {
            QCOMPARE(run.server.requestCount("/brastovel/c.zip"), 0);
            QCOMPARE(run.downloaded(), QStringList{u"a.zip"_s});
            QCOMPARE(run.installed(), QStringList());
        } else {
            QCOMPARE(run.downloaded(), (QStringList{u"a.zip"_s, u"b.zip"_s, u"c.zip"_s}));
            QCOMPARE(run.installed(), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
        }
    }

    void cancelBeforeTheRunStarts()
    {
        UpgradeRun run;
        run.publish({TestManifest::release("1.0.1.3")});
        run.start();
        Dialogs::Script::answer(QMessageBox::Yes);
        // No event has been processed since start(), so Timer1 has not fired and there is no run
        // to stop yet.
        QVERIFY(run.form->close());
        // Longer than the timer's 500 ms, so a timer still alive after the close would have begun
        // the run by now.
        QTest::qWait(800);
        QCOMPARE(run.server.requestCount("/brastovel/filelist.txt"), 0);
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
    }

    // Hides, shows and activates the window in the middle of a download, events that might be
    // taken for a first showing. The request counts then tell whether a second run began.
    void activationDuringDownloadDoesNotRunAgain()
    {
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", "ay");
        run.publish({TestManifest::release("1.0.1.3"), fileLine("a.zip", a)});
        run.server.setResponse("/brastovel/a.zip", {200, a, {}, true, 700});
        run.server.onRequest("/brastovel/a.zip", [&] {
            // A delay of 0 ms lets the server's handler return first, so the window events arrive
            // from the event loop as real ones would.
            QTimer::singleShot(0, run.form.get(), [&] {
                run.form->hide();
                run.form->show();
                QEvent activate(QEvent::WindowActivate);
                QCoreApplication::sendEvent(run.form.get(), &activate);
            });
        });
        run.start();
        QVERIFY(run.waitForRestart());
        // Outlasts the first-run timer of 500 ms and the reply delay of 700 ms, enough for a
        // second run to show itself.
        QTest::qWait(800);
        QCOMPARE(run.server.requestCount("/brastovel/filelist.txt"), 1);
        QCOMPARE(run.server.requestCount("/brastovel/a.zip"), 1);
        QCOMPARE(run.launched.size(), 1);
    }

    // One successful upgrade through the special cases of installing: a client whose name differs
    // in case, the updater replacing itself, and an archive with a target folder and a command to
    // run afterwards.
    void installPhase()
    {
        UpgradeRun run;
        auto write = [&](const QString &name, const QByteArray &data) {
            QFile file(run.appDir + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        };
        write(u"Brastovel"_s, "old client");
        write(u"tarnwick"_s, "running updater");
        // A backup left by an earlier upgrade, which must not block the next one.
        write(u"tarnwick.~"_s, "older updater");

        // The folder inside the archive is dropped and the name matches the existing file without
        // regard to case, so "bin/BRASTOVEL" has to replace "Brastovel" and not appear beside it.
        const QByteArray client = ZipBuilder().add("bin/BRASTOVEL", "new client", 0755).build();
        const QByteArray updater = ZipBuilder().add("tarnwick", "new updater", 0755).build();
        const QByteArray data = ZipBuilder().add("tones/ring.wav", "ring").add("setup.sh", "#!/bin/sh\n", 0755).build();
        run.serve("client.zip", client);
        // The updater's own archive is recognised in any mix of upper and lower case, and the
        // server has to offer it exactly as the manifest line spells it.
        run.serve("TarnWick._EX", updater);
        run.serve("data.zip", data);
        run.publish({TestManifest::release("1.0.1.3"), fileLine("client.zip", client),
                     fileLine("TarnWick._EX", updater), fileLine("data.zip", data, "sounds\\", "setup.sh --quiet")});
        run.start();
        QVERIFY(run.waitForRestart());

        QCOMPARE(run.form->LabelFile->text(), upgrading);
        QCOMPARE(readFile(run.appDir + u"Brastovel"_s), QByteArray("new client"));
        QVERIFY(!QFile::exists(run.appDir + u"BRASTOVEL"_s));
        QCOMPARE(readFile(run.appDir + u"tarnwick"_s), QByteArray("new updater"));
        // The program that was running is kept under this name, in place of the older backup
        // written above.
        QCOMPARE(readFile(run.appDir + u"tarnwick.~"_s), QByteArray("running updater"));
        // The execute permission comes from the mode stored in the archive. Without it the next
        // update could not start.
        QVERIFY(QFileInfo(run.appDir + u"tarnwick"_s).isExecutable());
        // The target folder is created, and the archive's own folder "tones" is left out of the
        // path.
        QCOMPARE(readFile(run.appDir + u"sounds/ring.wav"_s), QByteArray("ring"));

        QCOMPARE(run.launched.size(), 2);
        // The command is looked up in the target folder of its line, not in the installation
        // folder. It is launched before the client, which comes last.
        QCOMPARE(SplitCommandLine(run.launched[0]), (QStringList{run.appDir + u"sounds/setup.sh"_s, u"--quiet"_s}));
        QCOMPARE(SplitCommandLine(run.launched[1]), (QStringList{run.appDir + u"brastovel"_s, u"/noau"_s}));
        QCOMPARE(run.showStates, (QList<int>{5, 5}));
        QVERIFY(run.countdown.isEmpty());
    }

    // Validly signed manifests that must not be acted on: nothing is
    // fetched beyond the manifest, nothing installed, and the label says why.
    void refusedManifests_data()
    {
        QTest::addColumn<QByteArray>("state"); // update-state left by earlier runs
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("label");
        const QByteArray a = zipOf("a.txt", "replayed");
        const QByteArray line = fileLine("a.zip", a);
        const QByteArray installed = "version=1.0.1.4\nsequence=7\ninstalled=1.0.1.4\n";
        const QString older = u"이미 받은 것보다 오래된 업데이트입니다."_s;
        QTest::newRow("older release, newer than the built-in one")
            << installed << TestManifest::sign({TestManifest::release("1.0.1.3", 6), line}) << older;
        QTest::newRow("same version, lower sequence")
            << installed << TestManifest::sign({TestManifest::release("1.0.1.4", 6), line}) << older;
        // Sequence 8 is above 7, but the version falls. A higher sequence does not make up for
        // that.
        QTest::newRow("higher sequence, older version")
            << installed << TestManifest::sign({TestManifest::release("1.0.1.3", 8), line}) << older;
        QTest::newRow("expired") << QByteArray()
                                 << TestManifest::sign({TestManifest::release(
                                                            "1.0.1.3", 1, QDateTime::currentDateTimeUtc().addSecs(-60)),
                                                        line})
                                 << u"만료되어 업데이트를 확인할 수 없습니다."_s;
        QTest::newRow("another product")
            << QByteArray()
            << TestManifest::sign(
                   {TestManifest::release("1.0.1.3", 1, QDateTime::currentDateTimeUtc().addDays(1), "otherchat"), line})
            << u"다른 제품의 업데이트 정보입니다."_s;
        QTest::newRow("another platform")
            << QByteArray()
            << TestManifest::sign({TestManifest::release("1.0.1.3", 1, QDateTime::currentDateTimeUtc().addDays(1),
                                                         "brastovel", "windows-x86"),
                                   line})
            << u"다른 플랫폼의 업데이트 정보입니다."_s;
        QTest::newRow("signed, but without product, platform, sequence or expiry")
            << QByteArray() << TestManifest::sign({"1.0.1.3,", line}) << u"업데이트 정보가 잘못되었습니다."_s;
        // release() has already written a sequence, so the line holds two. It is refused whole
        // instead of letting one of them win.
        QTest::newRow("a field given twice")
            << QByteArray() << TestManifest::sign({TestManifest::release("1.0.1.3") + "sequence=99,", line})
            << u"업데이트 정보가 잘못되었습니다."_s;
        const QByteArray newKey = TestManifest::newSecretKey();
        // The recorded key list names just the new key and takes the place of the one in the
        // settings, so a signature by the development key no longer counts.
        QTest::newRow("signed by a revoked key")
            << "keys=1:" + TestManifest::publicKeyHex(newKey) + '\n'
            << TestManifest::sign({TestManifest::release("1.0.1.3"), line}) << noServer;
        // The number before the colon is how many of the listed keys must sign. Here both are
        // needed, and the development key has signed alone.
        QTest::newRow("one signature where two are needed")
            << "keys=2:" + TestManifest::devPublicKeyHex() + ' ' + TestManifest::publicKeyHex(newKey) + '\n'
            << TestManifest::sign({TestManifest::release("1.0.1.3"), line}) << noServer;
    }

    void refusedManifests()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, label);
        UpgradeRun run;
        if (!state.isEmpty()) {
            QFile file(run.appDir + u"update-state"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(state);
        }
        // The same archive the manifest lines describe, so a fetch would succeed and be counted.
        run.serve("a.zip", zipOf("a.txt", "replayed"));
        run.server.setBody("/brastovel/filelist.txt", manifest);
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), label);
        QVERIFY(fitsItsLabel(run.form->LabelFile));
        QCOMPARE(run.countdown, expectedCountdown());
        QCOMPARE(run.server.requestCount("/brastovel/a.zip"), 0);
        // installed() leaves out update-state, so the record written above does not count as an
        // installed file.
        QCOMPARE(run.installed(), QStringList());
        QCOMPARE(run.launched, QStringList{run.form->restartCommand()});
    }

    // What the issue saw: 1.0.1.4 installed, then a replayed 1.0.1.3 (still
    // newer than the built-in 1.0.1.2) must leave 1.0.1.4's files in place.
    void installedReleaseIsNotRolledBack()
    {
        UpgradeRun run;
        const QByteArray newer = zipOf("a.txt", "1.0.1.4");
        const QByteArray older = zipOf("a.txt", "1.0.1.3");
        run.serve("new.zip", newer);
        run.serve("old.zip", older);
        run.publish({TestManifest::release("1.0.1.4", 2), fileLine("new.zip", newer)});
        run.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(readFile(run.appDir + u"a.txt"_s), QByteArray("1.0.1.4"));

        // The client still passes its built-in version.
        run.launched.clear();
        run.publish({TestManifest::release("1.0.1.4", 2), fileLine("new.zip", newer)});
        run.start("1.0.1.2");
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), upToDate);

        // waitForRestart() is content with any recorded restart, so one left from the run before
        // would end the wait at once.
        run.launched.clear();
        run.publish({TestManifest::release("1.0.1.3", 1), fileLine("old.zip", older)});
        run.start("1.0.1.2");
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), u"이미 받은 것보다 오래된 업데이트입니다."_s);
        QCOMPARE(run.server.requestCount("/brastovel/old.zip"), 0);
        QCOMPARE(readFile(run.appDir + u"a.txt"_s), QByteArray("1.0.1.4"));
    }

    // A manifest signed by the trusted key and a new one hands over to the
    // new key: from then on the old key's signature is refused, the new
    // key's accepted. A key list its own keys did not sign is not taken.
    void keyRotation()
    {
        UpgradeRun run;
        const QByteArray oldKey = TestManifest::devSecretKey();
        const QByteArray newKey = TestManifest::newSecretKey();
        const QByteArray a = zipOf("a.txt", "from the new key");
        run.serve("a.zip", a);
        // Runs one updater after another in the same installation folder, so the keys accepted by
        // one call are in force for the next. The calls below depend on their order. It returns
        // the final label, or an empty string on a timeout, which matches none of the expected
        // texts.
        const auto runWith = [&](const QByteArray &manifest) {
            run.launched.clear();
            run.server.setBody("/brastovel/filelist.txt", manifest);
            run.start();
            return run.waitForRestart() ? run.form->LabelFile->text() : QString();
        };

        // Offers the installed version, so that taking over the key list is the only effect the
        // manifest can have.
        const QByteArray listedOnlyByOld = TestManifest::release("1.0.1.2", 2) + TestManifest::keysField(1, {newKey});
        QCOMPARE(runWith(TestManifest::signWith({listedOnlyByOld}, {oldKey})), u"업데이트 정보가 잘못되었습니다."_s);
        // The same line, now signed by the new key as well. The version is not newer, yet the new
        // key list is kept.
        QCOMPARE(runWith(TestManifest::signWith({listedOnlyByOld}, {oldKey, newKey})), upToDate);
        QCOMPARE(runWith(TestManifest::signWith({TestManifest::release("1.0.1.3", 3), fileLine("a.zip", a)}, {oldKey})),
                 noServer);
        QCOMPARE(run.server.requestCount("/brastovel/a.zip"), 0);
        // The content refused a moment ago under the old key's signature is accepted under the new
        // key's, so the signature alone makes the difference.
        QCOMPARE(runWith(TestManifest::signWith({TestManifest::release("1.0.1.3", 3), fileLine("a.zip", a)}, {newKey})),
                 upgrading);
        QCOMPARE(readFile(run.appDir + u"a.txt"_s), QByteArray("from the new key"));
    }

    // Besides the stall limit, the whole run has a deadline: a host that
    // trickles a byte at a time ends it with the old installation intact.
    void deadline_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("manifest") << QByteArray("/brastovel/filelist.txt");
        QTest::newRow("archive") << QByteArray("/brastovel/a.zip");
    }

    void deadline()
    {
        QFETCH(QByteArray, path);
        UpgradeRun run;
        const QByteArray a = zipOf("a.txt", QByteArray(4096, 'x'));
        const QByteArray manifest = TestManifest::sign({TestManifest::release("1.0.1.3"), fileLine("a.zip", a)});
        run.serve("a.zip", a);
        run.server.setBody("/brastovel/filelist.txt", manifest);
        const QByteArray body = path.endsWith("a.zip") ? a : manifest;
        // One byte every 50 ms. The archive's zip headers and names alone take 30 + 46 + 22 + 10 =
        // 108 bytes, so it needs more than 5.4 s to arrive.
        run.server.setResponse(path, {200, body, {}, true, 0, -1, false, -1, 50});
        run.start();
        // The form exists only after start(), and no event has been processed yet, so the limits
        // are in place before the run begins. Bytes 50 ms apart stay far inside both values, so
        // silence cannot be what ends it.
        run.form->setTimeLimits(std::chrono::milliseconds(5000), std::chrono::milliseconds(1500));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run.waitForRestart());
        QCOMPARE(run.form->LabelFile->text(), u"시간 초과: 설치된 버전 그대로입니다."_s);
        QVERIFY(fitsItsLabel(run.form->LabelFile));
        QVERIFY2(clock.elapsed() < 15000, "the deadline, not the host, ended the run");
        QCOMPARE(run.installed(), QStringList());
        // The partly received archive must be gone too, not just left uninstalled.
        QCOMPARE(run.downloaded(), QStringList());
    }

    // The restart really starts the client beside the updater, with "/noau".
    void restartStartsTheClient()
    {
        UpgradeRun run;
        QFile script(run.appDir + u"brastovel"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        run.publish({TestManifest::release("1.0.1.2")});
        run.start();
        // Replaces the recorder set by start() with the real launcher, in time because nothing has
        // been launched yet. The recording pause stays, so the countdown takes no real time.
        run.form->setLauncher(RunProgram);
        // Nothing is recorded any more, so waitForRestart() would run into its timeout. The
        // script's file is the sign, and it must have content because the shell creates it empty
        // first.
        QVERIFY(QTest::qWaitFor([&] { return !readFile(run.appDir + u"started"_s).isEmpty(); }, 20000));
        QCOMPARE(readFile(run.appDir + u"started"_s), QByteArray("/noau\n"));
    }
};

// The form is a real window with labels and message boxes, so unlike the updater's process test
// this one needs a full GUI application.
QTEST_MAIN(TestUpgradeForm)
#include "tst_upgradeform.moc"
