/*
 * Runs TBRV against a scripted server on the loopback address and checks the events it raises, the
 * lines it sends and the state it ends in. Before each row init builds a new server, connection
 * and Recorder; a test then queues steps for the server, acts on the connection and waits with
 * waitDone or settle. Lines are read on the connection's receive thread but handled on the UI
 * thread, so a test has to keep events running for handlers to be called. A handler that sends ack
 * lets the server's script prove that a line was handled and the connection still works.
 */
#include "client/messaging/TBRV.h"
#include "common/ConversionError.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/StalledListener.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Binds a handler to every event of a connection and records, on the UI
// thread, each event with the line it was given. A test may add an action to
// an event.
class Recorder : public QObject
{
public:
    // The connection's handlers lead to this object, so the recorder has to outlive the
    // connection; cleanup must free the connection first.
    explicit Recorder(TBRV &connection)
        : c(connection)
    {
        c.OnConnect = TNotifyEvent::of(this, &Recorder::Connect);
        c.OnDisconnect = TNotifyEvent::of(this, &Recorder::Disconnect);
        c.OnThreadDisconnect = TNotifyEvent::of(this, &Recorder::ThreadDisconnect);
        c.OnMessage = TLineEvent::of(this, &Recorder::Message);
        c.OnActiveMessage = TLineEvent::of(this, &Recorder::ActiveMessage);
        c.OnLogin_Ok = TAckEvent::of(this, &Recorder::Login_Ok);
        c.OnLogin_NotOk = TLineEvent::of(this, &Recorder::Login_NotOk);
        c.OnShutOut = TLineEvent::of(this, &Recorder::ShutOut);
        c.OnActiveGroupList = TLineEvent::of(this, &Recorder::ActiveGroupList);
        c.OnActiveList = TLineEvent::of(this, &Recorder::ActiveList);
        c.OnCheckMoney = TLineEvent::of(this, &Recorder::CheckMoney);
        c.OnGroupAdd = TLineEvent::of(this, &Recorder::GroupAdd);
        c.OnUserAdd = TLineEvent::of(this, &Recorder::UserAdd);
    }

    // An entry is the event's name, a blank and the whole line, as in "GroupAdd GG:5"; events
    // without a line leave just the name. Tests compare these entries exactly.
    QByteArrayList events;
    QByteArrayList requests; // what each "R:ak" was handed as acknowledged
    // Keyed by event name without the line. The action runs inside the handler, after the event is
    // recorded, so whatever it triggers is listed behind its cause.
    std::map<QByteArray, std::function<void()>> actions;
    // Counted apart from events because it may be raised on the receive thread: the counter is
    // atomic, while the list is for the UI thread alone.
    std::atomic<int> threadDisconnects{0};
    bool offUiThread = false;

    void Connect(QObject *) { record("Connect"); }
    void Disconnect(QObject *) { record("Disconnect"); }
    void ThreadDisconnect(QObject *) { ++threadDisconnects; }
    void Message(const QByteArray &line) { record("Message", line); }
    void ActiveMessage(const QByteArray &line) { record("ActiveMessage", line); }
    void Login_Ok(const QByteArray &line, const QByteArray &request)
    {
        requests.append(request);
        record("Login_Ok", line);
    }
    void Login_NotOk(const QByteArray &line) { record("Login_NotOk", line); }
    void ShutOut(const QByteArray &line) { record("ShutOut", line); }
    void ActiveGroupList(const QByteArray &line) { record("ActiveGroupList", line); }
    void ActiveList(const QByteArray &line) { record("ActiveList", line); }
    void CheckMoney(const QByteArray &line) { record("CheckMoney", line); }
    void GroupAdd(const QByteArray &line) { record("GroupAdd", line); }
    void UserAdd(const QByteArray &line) { record("UserAdd", line); }

private:
    void record(const QByteArray &event, const std::optional<QByteArray> &line = std::nullopt)
    {
        if (QThread::currentThread() != qApp->thread())
            offUiThread = true;
        events.append(line ? event + ' ' + *line : event);
        if (auto action = actions.find(event); action != actions.end())
            action->second();
    }

    TBRV &c;
};

// A port where nothing listens.
quint16 closedPort()
{
    quint16 port = 0;
    {
        // The server holds the port only inside this block; once it is destroyed, a connect to
        // that number is refused rather than left waiting.
        ScriptedServer gone;
        port = gone.port();
    }
    return port;
}

} // namespace

class TestTBRV : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TBRV> connection;
    std::unique_ptr<Recorder> recorder;

    // Connects to the scripted server; the recorder starts empty.
    bool connectToServer()
    {
        // The accept step is queued before Connect, and waitDone then confirms that the server has
        // taken the connection. Clearing the events drops the Connect event. The state is
        // LoggingIn afterwards; tests that need LoggedIn call markSignedIn themselves.
        server->accept();
        connection->Host = u"127.0.0.1"_s;
        connection->Port = server->port();
        if (!connection->Connect() || !server->waitDone())
            return false;
        recorder->events.clear();
        return true;
    }

    // Lets the connection handle everything sent so far: the sentinel line
    // is handled last.
    bool settle()
    {
        // Lines are handled in the order sent, so once the sentinel is the last event, everything
        // before it has had its effect, lines without an event included. Each call leaves the
        // sentinel's own entry behind, which a test must drop or clear.
        server->sendLine("GG:sentinel");
        return QTest::qWaitFor(
            [this] { return !recorder->events.isEmpty() && recorder->events.last() == "GroupAdd GG:sentinel"; });
    }

    // Writes until the server, which reads nothing, lets no more in: true
    // once a write has failed within 20 s.
    bool fillSendBuffer()
    {
        // The first lines vanish into the socket buffers; when those are full, SendLine waits for
        // its write limit and throws. Callers therefore set a short write limit first. The 20 s
        // are checked between writes, so they do not cut a single write short.
        const QByteArray line = "H:1:" + QByteArray(16 * 1024, 'x');
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            try {
                connection->SendLine(line);
            } catch (const SocketError &) {
                return true;
            }
        }
        return false;
    }

    QByteArrayList eventsBeforeSentinel() const { return recorder->events.mid(0, recorder->events.size() - 1); }

private Q_SLOTS:
    void init()
    {
        // The dialog script is not part of the objects rebuilt here; without clearing it, boxes
        // shown in an earlier row would count in cleanup.
        Dialogs::Script::clear();
        server = std::make_unique<ScriptedServer>();
        connection = std::make_unique<TBRV>(nullptr);
        recorder = std::make_unique<Recorder>(*connection);
    }

    void cleanup()
    {
        // The order matters: the connection goes while its peer and the object behind its handlers
        // still exist.
        connection.reset();
        recorder.reset();
        server.reset();
        // No failure may have escaped to the application's error box.
        QCOMPARE(Dialogs::Script::shown().size(), 0);
    }

    void recognition_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Holds the entry as Recorder writes it, so a row also checks that the handler gets the
        // line with its prefix and with non-ASCII bytes unchanged.
        QTest::addColumn<QByteArray>("event"); // empty: no event

        QTest::newRow("ping") << QByteArray("ping") << QByteArray();
        QTest::newRow("ping in capitals") << QByteArray("PING") << QByteArray();
        QTest::newRow("ping and more") << QByteArray("ping ") << QByteArray();
        QTest::newRow("acknowledgement") << QByteArray("R:ak") << QByteArray("Login_Ok R:ak");
        QTest::newRow("acknowledgement and a blank") << QByteArray("R:ak ") << QByteArray();
        QTest::newRow("acknowledgement and a word") << QByteArray("R:ak ok") << QByteArray();
        QTest::newRow("no such user") << QByteArray("R:nus") << QByteArray("Login_NotOk R:nus");
        QTest::newRow("wrong password") << QByteArray("R:npass") << QByteArray("Login_NotOk R:npass");
        QTest::newRow("other refusal") << QByteArray("R:n") << QByteArray("Login_NotOk R:n");
        QTest::newRow("R: and another letter") << QByteArray("R:x") << QByteArray();
        QTest::newRow("group list") << QByteArray("GR:1,\xc4\xa3\xb1\xb8/")
                                    << QByteArray("ActiveGroupList GR:1,\xc4\xa3\xb1\xb8/");
        QTest::newRow("GR without colon") << QByteArray("GR") << QByteArray();
        QTest::newRow("contact list") << QByteArray("AC:1,2,3/") << QByteArray("ActiveList AC:1,2,3/");
        QTest::newRow("recharge count") << QByteArray("RV:-3") << QByteArray("CheckMoney RV:-3");
        QTest::newRow("message") << QByteArray("H:0101234:\xbe\xc8\xb3\xe7")
                                 << QByteArray("Message H:0101234:\xbe\xc8\xb3\xe7");
        QTest::newRow("message in lower case") << QByteArray("h:0101234:x") << QByteArray();
        QTest::newRow("group created") << QByteArray("GG:5") << QByteArray("GroupAdd GG:5");
        QTest::newRow("contact added") << QByteArray("P:1") << QByteArray("UserAdd P:1");
        QTest::newRow("prepare conversation")
            << QByteArray("active:0101234") << QByteArray("ActiveMessage active:0101234");
        QTest::newRow("Active in capitals") << QByteArray("Active:0101234") << QByteArray();
        QTest::newRow("close") << QByteArray("close") << QByteArray("ShutOut close");
        QTest::newRow("close and more") << QByteArray("closed elsewhere") << QByteArray("ShutOut closed elsewhere");
        QTest::newRow("Close in capitals") << QByteArray("Close") << QByteArray();
        QTest::newRow("empty line") << QByteArray() << QByteArray();
        QTest::newRow("a client word") << QByteArray("pong") << QByteArray();
    }

    void recognition()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, event);

        QVERIFY(connectToServer());
        server->sendLine(line);
        QVERIFY(settle());
        // For a row without an event the sentinel is the proof: the line was passed over and the
        // connection went on to the next one.
        QCOMPARE(eventsBeforeSentinel(), event.isEmpty() ? QByteArrayList() : QByteArrayList{event});
        QVERIFY(!recorder->offUiThread);
    }

    void acknowledgementCarriesItsRequest()
    {
        // Each "R:ak" is handed the request pending when it is handled; a
        // handler that makes a new request changes what the next one gets.
        QVERIFY(connectToServer());
        connection->CmdType = "PS";
        recorder->actions["Login_Ok"] = [&] { connection->CmdType = "LO"; };
        server->sendLine("R:ak").sendLine("R:ak");
        QVERIFY(settle());
        QCOMPARE(recorder->requests, (QByteArrayList{"PS", "LO"}));
    }

    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("messages");

        QTest::newRow("two lines in one segment")
            << QByteArrayList{"H:1:a\r\nH:2:b\r\n"} << QByteArrayList{"H:1:a", "H:2:b"};
        QTest::newRow("one line over three segments")
            << QByteArrayList{"H:1:fir", "st and se", "cond\r\n"} << QByteArrayList{"H:1:first and second"};
        QTest::newRow("CR and LF in different segments")
            << QByteArrayList{"H:1:a\r", "\nH:2:b\r\n"} << QByteArrayList{"H:1:a", "H:2:b"};
        QTest::newRow("LF alone is no line end")
            << QByteArrayList{"H:1:a\nH:2:b\r\n"} << QByteArrayList{"H:1:a\nH:2:b"};
        QTest::newRow("exactly 16384 bytes")
            << QByteArrayList{"H:" + QByteArray(16382, 'x') + "\r\n"} << QByteArrayList{"H:" + QByteArray(16382, 'x')};
    }

    void framing()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, messages);

        QVERIFY(connectToServer());
        // Without the pauses TCP could join the chunks, and the split rows would test the same as
        // the first.
        for (const QByteArray &chunk : chunks)
            server->sendRaw(chunk).pause(30);
        QVERIFY(settle());
        QByteArrayList expected;
        for (const QByteArray &message : messages)
            expected.append("Message " + message);
        QCOMPARE(eventsBeforeSentinel(), expected);
        QCOMPARE(connection->State.load(), LoggingIn);
    }

    void overlongLineEndsConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 2 + 16383 is one byte over the limit. The second row has no line end, so the refusal
        // must come from the length alone.
        QTest::newRow("16385 bytes") << "H:" + QByteArray(16383, 'x') + "\r\n";
        QTest::newRow("16385 bytes and no line end") << "H:" + QByteArray(16383, 'x');
    }

    void overlongLineEndsConnection()
    {
        QFETCH(QByteArray, bytes);

        QVERIFY(connectToServer());
        server->sendRaw(bytes).expectClosed();
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        // The server can see the close before the receive thread has raised its event, hence the
        // retry.
        QTRY_COMPARE(recorder->threadDisconnects.load(), 1);
        QCOMPARE(connection->State.load(), Disconnected);
        // Only the receive thread's event: the window learns of it from the watchdog.
        QCOMPARE(recorder->events, QByteArrayList());
    }

    void shutOut_data()
    {
        QTest::addColumn<TBRVState>("state");
        QTest::newRow("signing in") << LoggingIn;
        QTest::newRow("signed in") << LoggedIn;
    }

    void shutOut()
    {
        QFETCH(TBRVState, state);

        QVERIFY(connectToServer());
        if (state == LoggedIn)
            connection->markSignedIn();
        TBRVState stateDuringEvent = state;
        // Reads the state inside the handler: it is already Disconnected when OnShutOut is called,
        // so a handler sees the new state.
        recorder->actions["ShutOut"] = [&] { stateDuringEvent = connection->State; };
        recorder->actions["Login_Ok"] = [&] { connection->SendLine("ack"); };
        server->sendLine("close now").sendLine("R:ak");
        if (state == LoggedIn) {
            // "LY:", the connection ends, and nothing after "close" is handled.
            server->expectLine("LY:").expectClosed();
            QVERIFY2(server->waitDone(), qPrintable(server->error()));
            QTRY_COMPARE(recorder->events, QByteArrayList{"ShutOut close now"});
            QTest::qWait(50);
            QCOMPARE(recorder->events, QByteArrayList{"ShutOut close now"});
        } else {
            // No "LY:"; the connection stays open and later lines are handled.
            server->expectLine("ack");
            QVERIFY2(server->waitDone(), qPrintable(server->error()));
            QCOMPARE(recorder->events, (QByteArrayList{"ShutOut close now", "Login_Ok R:ak"}));
        }
        QCOMPARE(stateDuringEvent, Disconnected);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->threadDisconnects.load(), 0);
    }

    void ping_data()
    {
        QTest::addColumn<TBRVState>("state");
        QTest::addColumn<bool>("pong");
        QTest::newRow("signing in") << LoggingIn << false;
        QTest::newRow("signed in") << LoggedIn << true;
        QTest::newRow("shut out, connection still open") << Disconnected << false;
    }

    void ping()
    {
        QFETCH(TBRVState, state);
        QFETCH(bool, pong);

        QVERIFY(connectToServer());
        if (state == Disconnected) {
            // A close while signing in changes the state but leaves the connection open, which is
            // how the third row gets a ping in Disconnected.
            server->sendLine("close");
            QVERIFY(settle());
        }
        if (state == LoggedIn)
            connection->markSignedIn();
        for (int tick = 1; tick <= 7; ++tick)
            connection->countMissedPing();
        QCOMPARE(connection->MissedPings.load(), 7);
        // The start value -1 tells a handler that did not run from a count of 0. R:ak follows the
        // ping, so its handler reads the count after the ping has reset it from 7, which happens
        // in all three states.
        qint32 missedAfterPing = -1;
        recorder->actions["Login_Ok"] = [&] {
            missedAfterPing = connection->MissedPings;
            connection->SendLine("ack");
        };
        server->sendLine("ping").sendLine("R:ak");
        if (pong)
            server->expectLine("pong");
        // Where no pong is due, ack has to be the next line the server reads, so a pong sent by
        // mistake would fail here.
        server->expectLine("ack");
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QCOMPARE(missedAfterPing, 0);
    }

    void disconnect()
    {
        QVERIFY(connectToServer());
        server->expectLine("LX:").expectClosed();
        // LX: goes out before the close when this side ends the connection, in contrast to the LY:
        // that answers a close from the server.
        connection->Disconnect();
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList{"Disconnect"});
        QVERIFY(!recorder->offUiThread);
        QCOMPARE(recorder->threadDisconnects.load(), 0);
    }

    void disconnectWhileDisconnected()
    {
        // Never connected: nothing to send or close, the event all the same.
        connection->Disconnect();
        QCOMPARE(recorder->events, QByteArrayList{"Disconnect"});

        // Shut out while signing in: the connection is still open and stays so.
        QVERIFY(connectToServer());
        server->sendLine("close");
        QVERIFY(settle());
        recorder->events.clear();
        connection->Disconnect();
        // The server expects ack as the first line after its close, so an LX: from this Disconnect
        // would fail the script.
        recorder->actions["Login_Ok"] = [&] { connection->SendLine("ack"); };
        server->sendLine("R:ak").expectLine("ack");
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QCOMPARE(recorder->events, (QByteArrayList{"Disconnect", "Login_Ok R:ak"}));
    }

    void connectWhileConnected()
    {
        QVERIFY(connectToServer());
        connection->markSignedIn();
        QVERIFY(!connection->Connect());
        QCOMPARE(connection->State.load(), LoggedIn);
        recorder->actions["Login_Ok"] = [&] { connection->SendLine("ack"); };
        server->sendLine("R:ak").expectLine("ack");
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QCOMPARE(recorder->events, QByteArrayList{"Login_Ok R:ak"});
    }

    void unreachableServer()
    {
        connection->Host = u"127.0.0.1"_s;
        connection->Port = closedPort();
        // A refused connect is a plain false with no event, not even OnDisconnect, whereas writing
        // without a connection throws.
        QVERIFY(!connection->Connect());
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList());
        QVERIFY_THROWS_EXCEPTION(SocketError, connection->SendLine("H:1:x"));
    }

    void connectKeepsUiRunning()
    {
        // Counts the paints of a window and the ticks of a timer while the
        // connect waits; the user gives up after a while.
        struct PaintCounter : QWidget
        {
            int paints = 0;
            void paintEvent(QPaintEvent *) override { ++paints; }
        } window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int paintsBefore = window.paints;

        StalledListener stalled;
        connection->Host = u"127.0.0.1"_s;
        connection->Port = stalled.port();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            window.update();
            // Disconnect is called from within the waiting Connect, through the events that run
            // there. 15 ticks of 20 ms come to about 300 ms, and the check on 250 leaves room for
            // a coarse timer. A count still at 15 afterwards shows that Connect returned before
            // another tick could run.
            if (ticks == 15)
                connection->Disconnect();
        });
        ticker.start(20);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!connection->Connect());
        QVERIFY(waited.elapsed() >= 250);
        QCOMPARE(ticks, 15);
        QVERIFY(window.paints > paintsBefore);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList{"Disconnect"});
    }

    void connectGivesUpAfterTimeLimit()
    {
        StalledListener stalled;
        // The first limit bounds connecting, the second a write.
        connection->setTimeLimits(std::chrono::milliseconds(300), std::chrono::seconds(10));
        connection->Host = u"127.0.0.1"_s;
        connection->Port = stalled.port();
        QElapsedTimer waited;
        waited.start();
        // Handled as an unreachable server: false, signed out, no event.
        QVERIFY(!connection->Connect());
        QVERIFY(waited.elapsed() >= 300);
        // Far below the system's own connect time-out of about two minutes.
        QVERIFY(waited.elapsed() < 10000);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList());
    }

    void stuckWriteFails()
    {
        connection->setTimeLimits(std::chrono::seconds(30), std::chrono::seconds(2));
        QVERIFY(connectToServer());
        QVERIFY(fillSendBuffer());
        // Nothing may follow a line cut off in the middle: the next write
        // fails at once, and Disconnect still ends the connection.
        QElapsedTimer waited;
        // The failed write had 2 s to wait; the two calls below must together stay under 1 s, so
        // neither may use up that limit again.
        waited.start();
        QVERIFY_THROWS_EXCEPTION(SocketError, connection->SendLine("RC:"));
        // Disconnect throws because its LX: cannot go out, yet the state and the event are the
        // same as after an orderly end.
        QVERIFY_THROWS_EXCEPTION(SocketError, connection->Disconnect());
        QVERIFY(waited.elapsed() < 1000);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList{"Disconnect"});
    }

    void stuckPongEndsConnection()
    {
        connection->setTimeLimits(std::chrono::seconds(30), std::chrono::milliseconds(300));
        QVERIFY(connectToServer());
        connection->markSignedIn();
        QVERIFY(fillSendBuffer());
        // The receive thread answers this ping with a pong, which fails because an earlier line
        // was cut off. No ThreadDisconnect follows: unlike a read error, this failure ends in a
        // normal Disconnect.
        server->sendLine("ping");
        // The failed pong disconnects on the UI thread; its "LX:" cannot go
        // out either and does not wait.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->events, QByteArrayList{"Disconnect"}, 5000);
        QVERIFY(!recorder->offUiThread);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->threadDisconnects.load(), 0);
    }

    void stuckWriteDoesNotHoldDisconnect()
    {
        // With 30 s for a write, an end within 5 s must come from Disconnect breaking the waiting
        // write, not from the limit running out.
        connection->setTimeLimits(std::chrono::seconds(30), std::chrono::seconds(30));
        QVERIFY(connectToServer());
        connection->markSignedIn();
        // Stands in for the receive thread's "pong": lines until one waits
        // for room the peer never makes.
        std::atomic<int> linesOut{0};
        std::atomic<bool> senderFailed{false};
        std::thread sender([&] {
            const QByteArray line = "H:1:" + QByteArray(1024 * 1024, 'x');
            try {
                for (;;) {
                    connection->SendLine(line);
                    ++linesOut;
                }
            } catch (const SocketError &) {
                senderFailed = true;
            }
        });
        // A failed check returns from the test early, and destroying a std::thread that is still
        // joinable ends the program.
        auto joinSender = qScopeGuard([&] { sender.join(); });
        // Stuck once no line has gone out for a while.
        for (int seen = -1; seen != linesOut.load();) {
            // Starting at -1 forces a first round. If linesOut is 2, seen becomes 2 and 300 ms
            // pass; still 2 means the sender is stuck, 3 means another round.
            seen = linesOut.load();
            QTest::qWait(300);
        }
        QVERIFY(!senderFailed);
        QElapsedTimer waited;
        waited.start();
        QVERIFY_THROWS_EXCEPTION(SocketError, connection->Disconnect());
        // Joined by hand, as the checks below need the thread finished; dismiss keeps the guard
        // from joining a second time.
        joinSender.dismiss();
        sender.join();
        // Far below the 30 s either write could have waited.
        QVERIFY(waited.elapsed() < 5000);
        QVERIFY(senderFailed);
        QCOMPARE(connection->State.load(), Disconnected);
        QCOMPARE(recorder->events, QByteArrayList{"Disconnect"});
    }

    void handlerFailureEndsConnection()
    {
        QVERIFY(connectToServer());
        // The handler throws on the UI thread, and the failure has to get back to the receive
        // thread, which ends the connection. The R:ak sent behind it must not be handled.
        recorder->actions["CheckMoney"] = [] { throw ConversionError("not a number"); };
        server->sendLine("RV:abc").sendLine("R:ak").expectClosed();
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QTRY_COMPARE(recorder->threadDisconnects.load(), 1);
        QCOMPARE(connection->State.load(), Disconnected);
        // Like a read error: no OnDisconnect, nothing after the failed line.
        QCOMPARE(recorder->events, QByteArrayList{"CheckMoney RV:abc"});
    }

    void reconnectWithinOneTick_data()
    {
        QTest::addColumn<bool>("fromHandler");
        QTest::newRow("old thread in its read wait") << false;
        QTest::newRow("old thread waiting for a handler, lines behind") << true;
    }

    void reconnectWithinOneTick()
    {
        QFETCH(bool, fromHandler);

        QVERIFY(connectToServer());
        auto reconnect = [&] {
            connection->Disconnect();
            QVERIFY(connection->Connect());
        };
        if (fromHandler) {
            recorder->actions["Message"] = reconnect;
            // All three lines go out in one send, so close and R:ak wait behind the line whose
            // handler reconnects. They belong to the old connection: handling them would add a
            // ShutOut to the events and sign out the new one.
            server->sendRaw("H:1:a\r\nclose\r\nR:ak\r\n");
        } else {
            reconnect();
        }
        // In the row without a handler Connect has already returned: the system completes a TCP
        // connect from the listen queue, so the server's accept step may come later. This R:ak
        // goes out on the new connection.
        server->expectLine("LX:").expectClosed().accept().sendLine("R:ak");
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
        QTRY_VERIFY(recorder->events.contains("Login_Ok R:ak"));
        // Longer than the old thread's read wait: it has ended without a trace.
        QTest::qWait(300);
        // With the handler, Message comes first because record lists an event before running its
        // action; Disconnect and Connect follow from inside that action. A single Login_Ok means
        // the old connection's R:ak was dropped.
        const QByteArrayList expected = fromHandler
                                            ? QByteArrayList{"Message H:1:a", "Disconnect", "Connect", "Login_Ok R:ak"}
                                            : QByteArrayList{"Disconnect", "Connect", "Login_Ok R:ak"};
        QCOMPARE(recorder->events, expected);
        QCOMPARE(connection->State.load(), LoggingIn);
        QCOMPARE(recorder->threadDisconnects.load(), 0);
        recorder->actions["Login_Ok"] = [&] { connection->SendLine("ack"); };
        server->sendLine("R:ak").expectLine("ack");
        QVERIFY2(server->waitDone(), qPrintable(server->error()));
    }

    void destroyWhileHandOverWaits()
    {
        QVERIFY(connectToServer());
        server->sendLine("H:1:a");
        // Without handling events here: the receive thread reads the line,
        // posts it and waits for this thread, which frees the component.
        QTest::qSleep(200);
        // The receive thread is waiting for this very thread, so the destructor must release it;
        // merely waiting for it to end would hang here.
        connection.reset();
        QCOMPARE(recorder->events, QByteArrayList());
        // A hand-over still queued for the freed component would be delivered here.
        QCoreApplication::processEvents();
    }
};

// Builds Application where QTEST_MAIN would create a plain QApplication, so cleanup's check for
// dialogs covers the error box of the class the tests run under.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestTBRV test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tbrv.moc"
