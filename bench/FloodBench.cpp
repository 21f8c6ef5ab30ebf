// A flood of 100,000 "ping" lines at a signed-in client, under xcb on a
// private Xvfb: the UI thread's CPU time per line, and how long a key typed
// into an open conversation window takes to reach its input box while the
// flood runs, against the same wall time and keys without a flood.
//
// Run by hand: build/bench/bench_flood
#include "bench/Percentile.h"
#include "bench/PrivateDisplay.h"
#include "client/contacts/ContactTree.h"
#include "client/conversations/TSessionForm.h"
#include "client/messaging/TBRV.h"
#include "client/shell/TMainForm.h"
#include "common/ui/Application.h"
#include "tests/support/Named.h"
#include "tests/support/ScriptedServer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int floodLines = 100000;
constexpr int linesPerBurst = 1000;
constexpr int keyIntervalMs = 7;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Posts a key to the input box every few milliseconds, as the X server's
// events reach the UI thread, and notes how long each took to change the box.
class Typist : public QObject
{
public:
    explicit Typist(QPlainTextEdit &input)
        : m_input(input)
    {
        connect(&m_input, &QPlainTextEdit::textChanged, this, [this] {
            if (m_sent.isValid())
                m_delaysMs.push_back(m_sent.nsecsElapsed() / 1e6);
            m_sent.invalidate();
        });
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (m_sent.isValid())
                return;                                    // the last key has not arrived yet
            if (m_input.document()->characterCount() > 40) // the box takes 80 bytes
                m_input.clear();
            m_sent.start();
            QCoreApplication::postEvent(&m_input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
        });
        m_tick.setTimerType(Qt::PreciseTimer);
    }

    void start()
    {
        m_delaysMs.clear();
        m_sent.invalidate();
        m_tick.start(keyIntervalMs);
    }
    std::vector<double> stop()
    {
        m_tick.stop();
        return m_delaysMs;
    }

private:
    QPlainTextEdit &m_input;
    QTimer m_tick;
    QElapsedTimer m_sent;
    std::vector<double> m_delaysMs;
};

} // namespace

int main(int argc, char **argv)
{
    if (const int exitCode = PrivateDisplay::rerunOnIt(argc, argv); exitCode >= 0)
        return exitCode;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Application app(argc, argv);
    Application::setApplicationName(u"Brastovel"_s);
    Application::setStyle(u"Fusion"_s);

    ScriptedServer server;
    TMainForm form({u"/noau"_s});
    auto *connection = form.connection();
    auto *tree = named<ContactTree>(form, "TVuserlist");
    auto *openWindow = named<QAction>(form, "actSendText");
    connection->Host = u"127.0.0.1"_s;
    connection->Port = server.port();
    connection->Userid = "bench";
    connection->Password = "pw";
    server.accept()
        .expectLine("LO:bench,pw")
        .sendLine("R:ak")
        .expectLine("GC:")
        .sendLine("GR:1,friends")
        .expectLine("AC:")
        .sendLine("AC:1,Friend,01012345678,V,2001,0")
        .expectLine("RC:")
        .sendLine("RV:5");
    if (!connection->Connect() || !server.waitDone()
        || !QTest::qWaitFor([&] { return connection->State == LoggedIn; })) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(server.error()));
        return 1;
    }
    tree->setCurrentItem(tree->FindContactByPort("2001"));
    openWindow->trigger();
    TSessionForm *window = form.FindSession("2001");
    auto *input = window ? named<QPlainTextEdit>(*window, "SendText") : nullptr;
    if (!input) {
        std::fprintf(stderr, "no conversation window\n");
        return 1;
    }
    QTest::qWait(300);
    Typist typist(*input);

    // The flood, in bursts so that the server reads the pongs as they come.
    // Queued behind a pause, so that queueing the script (on this thread) is
    // over before the first line goes out and is not counted.
    constexpr int pauseMs = 500;
    QElapsedTimer queueing;
    queueing.start();
    server.pause(pauseMs);
    const QByteArray burst = QByteArrayLiteral("ping\r\n").repeated(linesPerBurst);
    for (int sent = 0; sent < floodLines; sent += linesPerBurst) {
        server.sendRaw(burst);
        for (int i = 0; i < linesPerBurst; ++i)
            server.expectLine("pong");
    }
    const qint64 pauseLeftMs = pauseMs - queueing.elapsed();
    if (pauseLeftMs <= 0) {
        std::fprintf(stderr, "queueing the flood took longer than its pause\n");
        return 1;
    }
    QElapsedTimer wall;
    const qint64 cpuBefore = threadCpuNs();
    wall.start();
    typist.start();
    // A loop of its own: waitDone() sleeps between its looks, which would
    // hold the typed keys.
    QEventLoop flood;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &flood, [&] {
        if (server.finished())
            flood.quit();
    });
    look.start(2);
    flood.exec();
    if (!server.waitDone(0)) {
        std::fprintf(stderr, "the flood did not go through: %s\n", qPrintable(server.error()));
        return 1;
    }
    const std::vector<double> floodDelays = typist.stop();
    const qint64 floodCpu = threadCpuNs() - cpuBefore;
    const qint64 floodWallMs = wall.elapsed() - pauseLeftMs;

    // The same wall time and keys without the flood.
    const qint64 idleBefore = threadCpuNs();
    typist.start();
    QEventLoop idle;
    QTimer::singleShot(floodWallMs, &idle, &QEventLoop::quit);
    look.start(2); // the same looks as in the flood
    idle.exec();
    look.stop();
    const std::vector<double> idleDelays = typist.stop();
    const qint64 idleCpu = threadCpuNs() - idleBefore;

    std::printf("%d \"ping\" lines in %lld ms (%.0f lines/s), each answered \"pong\":\n", floodLines,
                static_cast<long long>(floodWallMs), floodLines * 1000.0 / double(floodWallMs));
    std::printf("  UI thread CPU: %.1f ms in the flood, %.1f ms idle over the same time; %.3f us per line "
                "(flood minus idle)\n",
                floodCpu / 1e6, idleCpu / 1e6, double(floodCpu - idleCpu) / 1e3 / floodLines);
    std::printf("  key to input box (%d keys, every %d ms): flood median %.2f ms, 99th %.2f ms, max %.2f ms\n",
                int(floodDelays.size()), keyIntervalMs, percentile(floodDelays, 0.5), percentile(floodDelays, 0.99),
                percentile(floodDelays, 1.0));
    std::printf("  without the flood (%d keys): median %.2f ms, 99th %.2f ms, max %.2f ms; flood/idle 99th %.2f "
                "(target: max <= one frame, 16.7 ms)\n",
                int(idleDelays.size()), percentile(idleDelays, 0.5), percentile(idleDelays, 0.99),
                percentile(idleDelays, 1.0),
                percentile(floodDelays, 0.99) / std::max(0.001, percentile(idleDelays, 0.99)));
    return 0;
}
