/*
 * Checks the local socket through which another program hands text to the running client. A Client
 * builds the main window, which opens the socket, and records what reaches its input boxes. Frames
 * come either from sendRaw(), byte by byte as a test wants them, or from the real sender program
 * through runSender(). Client and tests share one thread, so the helpers wait by running the event
 * loop; a blocking wait for the answer would stop the client from giving it.
 */
#include "client/shell/CopyDataChannel.h"
#include "client/shell/TMainForm.h"
#include "common/CopyData.h"
#include "tests/support/ClientTestMain.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList noUpdateCheck{u"/noau"_s};
// The build has to define this macro as a string literal, because QStringLiteral pastes a prefix
// onto it.
const QString senderProgram = QStringLiteral(BRASTOVEL_COPYDATA_PROGRAM);

// The main window with input boxes that record what reaches them: the
// conversation window of partner 1234 and, when open, the group-send window.
struct Client
{
    TMainForm form{noUpdateCheck};
    // Texts in the order they arrived, with the port in front, such as "1234=hello"; the
    // group-send window is recorded as port 0.
    QStringList delivered;
    // Read at each lookup, so a test can open or close the window after the client is built.
    bool groupSendOpen = false;

    // The callbacks keep a pointer to this object, so a Client has to stay where it was built. A
    // null InputBox tells the form that no window is open for that port.
    Client()
    {
        form.webTextInputs().conversation = [this](const QByteArray &port) -> WebTextTargets::InputBox {
            if (port != "1234")
                return nullptr;
            return [this](const QString &text) { delivered.append(u"1234="_s + text); };
        };
        form.webTextInputs().groupSend = [this]() -> WebTextTargets::InputBox {
            if (!groupSendOpen)
                return nullptr;
            return [this](const QString &text) { delivered.append(u"0="_s + text); };
        };
    }
};

// Writes bytes to the client's socket; closes first unless the client does.
// Returns what the client answered.
QByteArray sendRaw(const QByteArray &bytes, bool closeFirst)
{
    QLocalSocket socket;
    socket.connectToServer(CopyData::socketPath());
    // Blocking is harmless here although the client runs on the same thread: a Unix socket is
    // connected once it is queued, before anyone accepts it. The text returned on failure matches
    // no expected answer, so the comparison shows what went wrong.
    if (!socket.waitForConnected(2000))
        return "not connected";
    socket.write(bytes);
    socket.flush();
    // Bytes still waiting are written before the socket closes, so the client sees a frame that
    // breaks off, not an empty connection.
    if (closeFirst)
        socket.disconnectFromServer();
    QByteArray answer;
    QDeadlineTimer deadline(5000);
    // Ends when the client closes the connection or after 5 seconds. A frame that is refused is
    // closed without a reply, which leaves the answer empty.
    while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    // Picks up bytes that came in together with the close.
    return answer + socket.readAll();
}

// Returns the whole st_mode, so callers can test both the file type and the permission bits. A
// failure gives -1, which has all bits set: -1 & 077 is 63, not 0, so a missing file fails the
// permission checks too.
int mode(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode) : -1;
}

struct Run
{
    // Stays -1 when the program did not start or did not end in time, which no expected status
    // equals.
    int status = -1;
    QByteArray standardError;
};

// Runs brastovel-copydata while the event loop serves the client.
Run runSender(const QStringList &arguments, const QString &runtimeDir = QString())
{
    QProcess process;
    if (!runtimeDir.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child sees the other runtime directory; this process keeps its own.
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
        process.setProcessEnvironment(environment);
    }
    process.start(senderProgram, arguments);
    if (!process.waitForStarted())
        return {};
    QDeadlineTimer deadline(15000);
    // The event loop has to turn while the sender runs, because the client that must answer it
    // lives in this process.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(5);
    // Leaving with the program still running is allowed: the QProcess destructor kills it.
    if (process.state() != QProcess::NotRunning)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

} // namespace

class TestCopyDataChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("delivered");

        // The answer to a frame that was read completely, whether or not its text found a window.
        const QByteArray taken("\x06");
        // A frame is a kind and a byte count, four bytes each with the highest first, then
        // "port:text" and a zero byte. Here 0x0b is 11: ten characters and the zero. The header is
        // a literal of its own because "\x0b1234" would be read as one long escape, and _ba keeps
        // the zero bytes that a plain C string would end at.
        QTest::newRow("kind 0 to a conversation") << "\x00\x00\x00\x00\x00\x00\x00\x0b"
                                                     "1234:hello\x00"_ba
                                                  << false << taken << QStringList{u"1234=hello"_s};
        // The two syllables take two bytes each in code page 949, so the count is 5 + 4 + 1 = 10.
        QTest::newRow("kind 0 in code page 949") << "\x00\x00\x00\x00\x00\x00\x00\x0a"
                                                    "1234:\xbe\xc8\xb3\xe7\x00"_ba
                                                 << false << taken << QStringList{u"1234=안녕"_s};
        QTest::newRow("kind 0 to the group-send window") << "\x00\x00\x00\x00\x00\x00\x00\x08"
                                                            "0:smile\x00"_ba
                                                         << false << taken << QStringList{u"0=smile"_s};
        // No box exists for port 999. The text is dropped, yet the sender still gets its answer.
        QTest::newRow("kind 0 to no window") << "\x00\x00\x00\x00\x00\x00\x00\x07"
                                                "999:hi\x00"_ba
                                             << false << taken << QStringList();
        QTest::newRow("kind 1 without options dialog") << "\x00\x00\x00\x01\x00\x00\x00\x09"
                                                          "Ding.wav\x00"_ba
                                                       << false << taken << QStringList();
        QTest::newRow("kind 2 is ignored") << "\x00\x00\x00\x02\x00\x00\x00\x0b"
                                              "1234:hello\x00"_ba
                                           << false << taken << QStringList();
        // All 11 bytes belong to the frame, but the text ends at the first zero, so "lo" is lost.
        QTest::newRow("NUL inside") << "\x00\x00\x00\x00\x00\x00\x00\x0b"
                                       "1234:he\x00lo\x00"_ba
                                    << false << taken << QStringList{u"1234=he"_s};
        // The closing zero may be missing; the count alone then ends the text.
        QTest::newRow("no NUL") << "\x00\x00\x00\x00\x00\x00\x00\x07"
                                   "1234:ok"_ba
                                << false << taken << QStringList{u"1234=ok"_s};
        // Seven bytes are "1234:he". What follows the counted bytes is not taken as text or as a
        // second frame.
        QTest::newRow("count shorter than the text") << "\x00\x00\x00\x00\x00\x00\x00\x07"
                                                        "1234:hello\x00"_ba
                                                     << false << taken << QStringList{u"1234=he"_s};
        // The count is 0x10001, or 65537, one above 64 KiB. The 70005 bytes sent would cover it,
        // so the size is what gets the frame refused.
        QTest::newRow("over 64 KiB") << "\x00\x00\x00\x00\x00\x01\x00\x01"
                                        "1234:"_ba
                                            + QByteArray(70000, 'a')
                                     << false << QByteArray() << QStringList();
        // Eleven bytes are announced, five arrive and the connection closes, so nothing may be
        // delivered.
        QTest::newRow("truncated") << "\x00\x00\x00\x00\x00\x00\x00\x0b"
                                      "1234:"_ba
                                   << true << QByteArray() << QStringList();
        // Read as a header, the letters " is " give a count of 0x20697320, over 500 million, far
        // beyond the limit.
        QTest::newRow("garbage") << "this is no frame at all"_ba << false << QByteArray() << QStringList();
    }

    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, closeFirst);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, delivered);

        Client client;
        // The row for port 0 needs this window open; the other rows are not affected by it.
        client.groupSendOpen = true;
        QCOMPARE(sendRaw(frame, closeFirst), answer);
        // Whatever came before, the next frame is served as usual.
        QCOMPARE(sendRaw("\x00\x00\x00\x00\x00\x00\x00\x0a"
                         "1234:next\x00"_ba,
                         false),
                 QByteArray("\x06"));
        // The extra frame must come last and exactly once, so a broken frame leaves nothing behind
        // that could spoil it.
        QCOMPARE(client.delivered, delivered + QStringList{u"1234=next"_s});
    }

    // Other programs of the same user may hold connections open without a
    // frame: hundreds that send nothing, and senders of a byte every 100 ms
    // that come back whenever they are closed. A sender is served all the
    // same, and no more than a few of those connections stay open.
    void sendersGetThroughIdleAndSlowConnections()
    {
        Client client;
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(CopyData::socketPath());
            // Lets the client accept as the connections come in; otherwise they would pile up in
            // the socket's queue.
            QCoreApplication::processEvents();
        }
        std::vector<std::unique_ptr<QLocalSocket>> slow;
        for (int i = 0; i < 16; ++i) {
            slow.push_back(std::make_unique<QLocalSocket>());
            slow.back()->connectToServer(CopyData::socketPath());
        }
        QTimer trickle;
        // Sends a zero byte on each connection per tick and reopens those the client has closed,
        // so the pressure lasts for the whole test.
        connect(&trickle, &QTimer::timeout, this, [&] {
            for (const auto &socket : slow) {
                if (socket->state() == QLocalSocket::UnconnectedState)
                    socket->connectToServer(CopyData::socketPath());
                else
                    socket->write("\x00", 1);
            }
        });
        trickle.start(100);

        for (int i = 0; i < 10; ++i) {
            QCOMPARE(sendRaw("\x00\x00\x00\x00\x00\x00\x00\x07"
                             "1234:ok"_ba,
                             false),
                     QByteArray("\x06"));
        }
        // Ten separate senders, ten deliveries: none is lost and none is doubled.
        QCOMPARE(client.delivered, QStringList(10, u"1234=ok"_s));
        const auto stillOpen = [&] {
            return std::count_if(idle.begin(), idle.end(),
                                 [](const auto &socket) { return socket->state() != QLocalSocket::UnconnectedState; });
        };
        // All 300 idle connections have to be closed within 5 seconds. Their state changes only
        // while events are processed, which the waiting macro does.
        QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 0, 5000);
    }

    void socketIsTheUsersOnly()
    {
        Client client;
        const QString path = CopyData::socketPath();
        QVERIFY(S_ISSOCK(mode(path)));
        // The mask 077 covers the rights of group and others. The folder is checked as well, since
        // its rights decide who can reach or replace the socket.
        QCOMPARE(mode(path) & 077, 0);
        QCOMPARE(mode(QFileInfo(path).path()) & 077, 0);
    }

    void socketOfADeadClientIsReplaced()
    {
        // A client that died leaves its socket file behind.
        QFile stale(CopyData::socketPath());
        // An ordinary empty file plays the leftover. Linux refuses a connection to it just as it
        // does for a socket nobody listens on. It has to exist before the Client, which starts
        // listening when it is built.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        Client client;
        QCOMPARE(sendRaw("\x00\x00\x00\x00\x00\x00\x00\x07"
                         "1234:ok"_ba,
                         false),
                 QByteArray("\x06"));
        QCOMPARE(client.delivered, QStringList{u"1234=ok"_s});
    }

    void aLiveClientsSocketIsLeftAlone()
    {
        Client client;
        CopyDataChannel second;
        // The second channel must give up and report false without touching the file; the frame
        // sent next shows that the first client can still be reached.
        QVERIFY(!second.listen(CopyData::socketPath()));
        QCOMPARE(sendRaw("\x00\x00\x00\x00\x00\x00\x00\x07"
                         "1234:ok"_ba,
                         false),
                 QByteArray("\x06"));
        QCOMPARE(client.delivered, QStringList{u"1234=ok"_s});
    }

    // The socket goes with the client, and nothing it was made with stays.
    void socketIsRemovedAtTheEnd()
    {
        const QDir runtime = QFileInfo(CopyData::socketPath()).dir();
        // QDir::System is needed because Qt leaves sockets out of a listing otherwise. The
        // wildcard also finds helper files whose names begin like the socket's.
        const auto made = [&] {
            return runtime.entryList({u"brastovel-copydata*"_s}, QDir::AllEntries | QDir::System | QDir::Hidden);
        };
        {
            // The inner block destroys the client before the folder is listed for the last time.
            Client client;
            QCOMPARE(made(), QStringList{u"brastovel-copydata"_s});
        }
        QCOMPARE(made(), QStringList());
    }

    // A client too busy to take another connection is still alive.
    void aBusyClientsSocketIsLeftAlone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"busy"_s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray file = QFile::encodeName(path);
        // The name must be shorter than the field. The structure starts zeroed, so the byte after
        // the copied name ends it.
        QVERIFY(size_t(file.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto closeAll = qScopeGuard([&] { ::close(listener); });
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        // Even with a backlog of 0 Linux lets one connection wait, so the next one finds the queue
        // full.
        QVERIFY(::listen(listener, 0) == 0);
        // Fill its queue: it accepts nothing.
        std::vector<int> queued;
        const auto closeQueued = qScopeGuard([&] {
            for (int fd : queued)
                ::close(fd);
        });
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, because a blocking connect to a full queue would hang the test instead
            // of failing with EAGAIN.
            queued.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (::connect(queued.back(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                break;
        }
        // Has to come straight after the loop, before another call can change errno. It proves
        // that the queue is full, not that the listener is gone.
        QCOMPARE(errno, EAGAIN);
        struct stat before;
        QCOMPARE(::stat(file.constData(), &before), 0);

        CopyDataChannel second;
        QVERIFY(!second.listen(path));
        struct stat after;
        QCOMPARE(::stat(file.constData(), &after), 0);
        // The path alone would not show a replaced socket; comparing the inode number tells
        // whether it is still the same file.
        QCOMPARE(after.st_ino, before.st_ino);
    }

    void framesArriveWhileAModalWindowIsOpen()
    {
        Client client;
        QDialog modal(&client.form);
        QProcess process;
        // Runs once modal.exec() has started its own event loop, so the frame arrives while the
        // window blocks the form.
        QTimer::singleShot(0, &modal, [&] { process.start(senderProgram, {u"0"_s, u"1234:모달"_s}); });
        QTimer poll;
        connect(&poll, &QTimer::timeout, &modal, [&] {
            if (!client.delivered.isEmpty())
                modal.accept();
        });
        poll.start(10);
        // Ends the dialog as rejected if nothing arrives, so the test fails instead of hanging.
        QTimer::singleShot(10000, &modal, &QDialog::reject);
        QCOMPARE(modal.exec(), int(QDialog::Accepted));
        QCOMPARE(client.delivered, QStringList{u"1234=모달"_s});
        // The dialog closes on delivery, which can be before the sender has read its answer and
        // exited.
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 5000);
        QCOMPARE(process.exitCode(), 0);
    }

    void senderExitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("delivered");

        QTest::newRow("taken") << QStringList{u"0"_s, u"1234:안녕하세요"_s} << 0 << QStringList{u"1234=안녕하세요"_s};
        // Here each syllable is split into its letters. The text arrives with whole syllables
        // again, equal to the row above.
        QTest::newRow("decomposed Hangul, as a Mac writes it")
            << QStringList{u"0"_s, u"1234:안녕하세요"_s.normalized(QString::NormalizationForm_D)} << 0
            << QStringList{u"1234=안녕하세요"_s};
        // Status 0 says that the client took the frame, not that a window used it.
        QTest::newRow("taken and ignored") << QStringList{u"7"_s, u"1234:x"_s} << 0 << QStringList();
        // Status 3 is for text that cannot be sent; status 2, further down, is for wrong
        // arguments.
        QTest::newRow("not code page 949") << QStringList{u"0"_s, u"1234:🙂"_s} << 3 << QStringList();
        QTest::newRow("too long") << QStringList{u"0"_s, QString(65536, u'a')} << 3 << QStringList();
        QTest::newRow("kind not a number") << QStringList{u"x"_s, u"1234:x"_s} << 2 << QStringList();
        QTest::newRow("negative kind") << QStringList{u"-1"_s, u"1234:x"_s} << 2 << QStringList();
        // 4294967296 is 2 to the power of 32, one more than the largest number the four-byte kind
        // can hold.
        QTest::newRow("kind over 32 bits") << QStringList{u"4294967296"_s, u"1234:x"_s} << 2 << QStringList();
        QTest::newRow("missing text") << QStringList{u"0"_s} << 2 << QStringList();
    }

    void senderExitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, delivered);

        Client client;
        const Run run = runSender(arguments);
        QCOMPARE(run.status, status);
        if (status == 0) {
            QVERIFY(run.standardError.isEmpty());
        } else {
            QVERIFY(run.standardError.startsWith("brastovel-copydata: "));
            // A failure prints exactly one line, starting with the program's name; success prints
            // nothing.
            QCOMPARE(run.standardError.count('\n'), 1);
        }
        QCOMPARE(client.delivered, delivered);
    }

    void senderWithoutAClient()
    {
        QTemporaryDir otherSession;
        QVERIFY(QFile::setPermissions(otherSession.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The sender looks for the socket in an empty runtime directory, so it finds no client and
        // ends with status 1.
        const Run run = runSender({u"0"_s, u"1234:x"_s}, otherSession.path());
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.standardError),
                 u"brastovel-copydata: 이 세션에서 실행 중인 Brastovel이 없습니다. Brastovel을 먼저 실행하십시오\n"_s);
    }
};

int main(int argc, char **argv)
{
    return clientTestMain<TestCopyDataChannel>(argc, argv);
}
#include "tst_copydatachannel.moc"
